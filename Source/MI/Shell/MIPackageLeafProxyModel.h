#pragma once
// A file dialog's proxy model that shows document packages as files: the dialog never lists
// what is inside one. What counts as a package is the caller's.

#include <QFileSystemModel>
#include <QSortFilterProxyModel>

#include <functional>

class MIPackageLeafProxyModel final : public QSortFilterProxyModel {
public:
  MIPackageLeafProxyModel(std::function<bool(const QString& path)> isPackage, QObject* parent)
      : QSortFilterProxyModel(parent), fIsPackage(std::move(isPackage)) {}

  bool hasChildren(const QModelIndex& parent) const override {
    return !isPackage(parent) && QSortFilterProxyModel::hasChildren(parent);
  }
  bool canFetchMore(const QModelIndex& parent) const override {
    return !isPackage(parent) && QSortFilterProxyModel::canFetchMore(parent);
  }

private:
  bool isPackage(const QModelIndex& index) const {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    return index.isValid() && files != nullptr && fIsPackage(files->filePath(mapToSource(index)));
  }

  std::function<bool(const QString& path)> fIsPackage;
};
