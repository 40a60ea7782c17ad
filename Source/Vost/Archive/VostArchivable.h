#pragma once
// Base of every archivable engine object.

class VostArchiveHandler;

class VostArchivable {
public:
  VostArchivable() = default;
  // The archive constructor: registers the new object under the instance id being read
  // before the subclass reads its fields, so records read later can point back to it.
  explicit VostArchivable(VostArchiveHandler* handler);
  VostArchivable(const VostArchivable&) = default;
  VostArchivable& operator=(const VostArchivable&) = default;

  // Writes the object's body; a subclass writes the base first, then its own values.
  virtual bool WriteToArchive(VostArchiveHandler* handler) const;
  // Objects made by a read are deleted through this base when the read fails.
  virtual ~VostArchivable();

  // Called on every object a failed read made, just before the handler deletes each of
  // them once: an owner drops (without deleting) its pointers to the archived objects it
  // would otherwise delete, so nothing is deleted twice.
  virtual void ForgetArchivedObjects() {}
};
