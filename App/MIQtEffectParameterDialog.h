#pragma once
// The effect parameter dialog shown with Qt widgets: a choice among the offered effects, a
// row per parameter found in the description (one value, or the start and end of a tweened
// pair), a preview of the chosen effect over the source pictures, and OK and Cancel. The description changes
// only when the user presses OK. Installed by main() for the whole run of the application.
//
// Widgets carry object names a test can find: "effect" for the choice of effect, and per
// parameter "<code>.<n>.value", or "<code>.<n>.from" and "<code>.<n>.to" for a tweened
// pair, where <code> is the parameter's four characters and n counts parameters of that
// code from 1; "preview1" for the preview, which follows every change made in the dialog.

#include <memory>
#include <vector>

#include "Platform/Movie/QTAtomContainer.h"
#include "Platform/Movie/QTImage.h"
#include "Source/Vost/VostEffectParameterDialog.h"

class QAbstractSpinBox;
class QComboBox;
class QDialog;
class QLabel;

class MIQtEffectParameterDialog final : public VostEffectParameterDialog {
public:
  MIQtEffectParameterDialog();
  ~MIQtEffectParameterDialog() override;

  QTStatus Create(QTAtomContainer effects, QTAtomContainer description) override;
  QTStatus SetPreviewPicture(int sourceID, const QTImage& picture) override;
  QTStatus Run() override;
  void Dismiss() override;

private:
  // A parameter row: the parameter atom by its code and index among atoms of that code,
  // whether it is a tweened pair, and whether its values are 16.16 fixed point.
  struct Parameter {
    QTAtomType type = 0;
    int16_t index = 0;
    bool pair = false;
    bool fixed = false;
    QAbstractSpinBox* first = nullptr;
    QAbstractSpinBox* second = nullptr;
  };

  void AddParameter(QTAtom atom, QTAtomType type, int16_t index);
  // Writes the chosen effect and the edited values into `target`: the description, or a
  // copy of it.
  QTStatus Store(QTAtomContainer target) const;
  // Renders the chosen effect with the edited values over the source pictures.
  void UpdatePreview();

  std::unique_ptr<QDialog> fDialog;
  QComboBox* fEffect = nullptr;
  QLabel* fPreview = nullptr;
  QTImage fSource[2];
  std::vector<Parameter> fParameters;
  QTAtomContainer fDescription = nullptr;
};
