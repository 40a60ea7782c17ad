// Pictures of the mixer and of the generic effect editor to look at (never compared):
// mixer.png with a -6 dBFS tone on the first stereo virtual output and a clip on the right
// side of the first real output; ruro-vudori.png with a four-parameter effect and the pad's
// cursor at (0.25, 0.75).

#include <QApplication>
#include <QDir>
#include <QImage>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "Source/MI/Palettes/MIMixerView.h"
#include "Source/MI/Palettes/MIRuroVudoriEditor.h"
#include "Source/MI/Palettes/MIRuroVudoriPad.h"
#include "Source/QUEX/QUEXHostServices.h"
#include "Source/QUEX/VQUEXPlugin.h"
#include "Source/QUEX/VQUEXPluginClass.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/VostNotifications.h"
#include "Source/Vost/VostDocumentModelClasses.h"
#include "Source/Vost/_ME/MECoreAudioPlayer.h"
#include "Source/Vost/_ME/MEMixingInfo.h"

namespace {

constexpr uint32_t kRate = 48000;

// Stores parameter values and processes no sound. The index is used unchecked, so it must stay
// below the 32 slots; ShownEffectClass announces four parameters.
class ShownEffect : public VQUEXPlugin {
 public:
  explicit ShownEffect(const VQUEXPluginClass* c) : VQUEXPlugin(c) {}
  bool SetParamValue(long i, float v) override {
    fValues[size_t(i)].store(v);
    return true;
  }
  float GetParamValue(long i) const override { return fValues[size_t(i)].load(); }
  void ProcessFramesAdd(long) override {}
  std::array<std::atomic<float>, 32> fValues{};
};

class ShownEffectClass : public VQUEXPluginClass {
 public:
  const char* GetManufacturerName() const override { return "Tolvarine Systems, Inc."; }
  const char* GetPluginName() const override { return "Band Filter"; }
  VQUEXPlugin* CreatePlugin() const override { return new ShownEffect(this); }
  void* CreateView(void*) const override { return nullptr; }
  long GetNbParams() const override { return 4; }
  // Each row of ranges is minimum, maximum and default: i = 1 gives Gain from -24 to 24, starting
  // at 0. i must be 0 to 3, since it indexes both tables directly.
  void GetParamInfo(QUEXParamInfo* info, long i) const override {
    static const char* const names[] = {"Frequency", "Gain", "Width", "Mix"};
    static const float ranges[][3] = {{0, 20000, 1000}, {-24, 24, 0}, {0.1f, 4, 1}, {0, 1, 1}};
    *info = QUEXParamInfo{};
    std::snprintf(info->name, sizeof info->name, "%s", names[i]);
    info->unit = i == 0 ? 8 : 0;
    info->minVal = info->absMinVal = ranges[i][0];
    info->maxVal = info->absMaxVal = ranges[i][1];
    info->defVal = ranges[i][2];
  }
  long GetNbFactoryPresets() const override { return 2; }
  const char* GetFactoryPresetName(long k) const override { return k == 0 ? "Telephone" : "Air"; }
};

// Answers for a single effect and a single preset whatever object is asked about, so the addresses
// passed around need not belong to real objects.
class ShownAccess : public QUEXObjectAccess {
 public:
  // The cast holds only if c is a ShownEffectClass. The effect is built with a pointer to c, so c
  // has to outlive this object.
  explicit ShownAccess(const VQUEXPluginClass& c)
      : fEffect(static_cast<ShownEffect*>(c.CreatePlugin())), fPreset(c.CreatePresetFromFactoryPreset(0)) {}
  // A made-up address that is merely not null. The getters below ignore it, and it must not be
  // dereferenced.
  TVostWSObj* GetWSObject(void*) const override { return reinterpret_cast<TVostWSObj*>(0x10); }
  VQUEXPlugin* GetPlugin(TVostWSObj*) const override { return fEffect.get(); }
  QUEXRuroVudoriPreset* GetPluginPreset(TVostWSObj*) const override { return fPreset.get(); }
  // Takes ownership of p and deletes the preset held before.
  void SetPluginPreset(TVostWSObj*, QUEXRuroVudoriPreset* p) override { fPreset.reset(p); }
  std::unique_ptr<ShownEffect> fEffect;
  std::unique_ptr<QUEXRuroVudoriPreset> fPreset;
};

bool Save(QWidget& widget, const QString& path) {
  const bool saved = widget.grab().toImage().save(path);
  std::printf("%s %s\n", saved ? "wrote" : "could not write", path.toLocal8Bit().constData());
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
  QDir().mkpath(folder);
  VostRegisterDocumentModelClasses();
  MECoreAudioPlayer player(kRate, 512 * 8, 8);
  // The engine is given the address of a local player, so it has to be withdrawn before main
  // returns; the last call below does that.
  TVostMediaEngine::SetOutputDeviceInfo({kRate, 4, 512, "Null"});
  TVostMediaEngine::SetCoreAudioPlayer(&player);
  bool ok = true;
  {
    TVostDoc doc(kRate);
    doc.GetBroadcaster()->Notify(kVostNotifyStereoVAORoutingChanged, nullptr);
    MIMixerView mixer;
    mixer.updateContentForVostDoc(&doc);
    mixer.show();
    MEMixingInfo& m = *doc.GetMixingInfo();
    const long frames = m.GetMirrorFrames();
    // A 1 kHz sine at half scale (-6 dBFS) on stereo virtual 1; a peak of 1.5 on the right
    // channel of real output 1.
    std::vector<float> tone(size_t(2 * frames)), rao(size_t(4 * frames), 0.0f);
    for (long f = 0; f < frames; ++f) {
      // One period is 48000 / 1000 = 48 frames, so frame 12 is a quarter period and reaches the
      // peak of 0.5. 20 * log10(0.5) is about -6 dB.
      tone[size_t(2 * f)] = tone[size_t(2 * f + 1)] = 0.5f * float(std::sin(2.0 * M_PI * 1000.0 * f / kRate));
      // The real output buffer interleaves four samples a frame. The first two are the left and
      // right channels of output 1; the other two stay silent.
      rao[size_t(4 * f)] = tone[size_t(2 * f)];
      // A single sample above full scale, 20 * log10(1.5) or about 3.5 dB over, on the right
      // channel only.
      rao[size_t(4 * f + 1)] = f == 100 ? 1.5f : tone[size_t(2 * f + 1)];
    }
    // The order counts: the reset comes before the tone is added, and the analysis after it.
    // meterPass follows both analyses so that the meters show this block.
    m.ResetVAOMirrorBuffers(frames);
    m.AddBufferToVAOMirrorBuffer(true, 0, tone.data(), 0, frames);
    m.AnalyzeVAOMirrorBuffers(frames);
    m.AnalyzeRAOBuffer(rao.data(), frames);
    mixer.meterPass();
    QApplication::processEvents();
    // Save stands on the left of && so that it runs even when ok is already false.
    ok = Save(mixer, folder + QStringLiteral("/mixer.png")) && ok;
  }
  {
    // Class, access and editor are declared in order of dependence, so the editor is destroyed
    // first and the class last.
    ShownEffectClass effectClass;
    ShownAccess access(effectClass);
    std::unique_ptr<QUEXRuroVudori> editor(QUEXRuroVudori::Create(reinterpret_cast<void*>(0x20), &access));
    editor->postInit(nullptr);
    editor->show();
    // Lets the layout settle, since the click below is computed from the pad's size.
    QApplication::processEvents();
    QUEXRuroVudoriSubview* pad = editor->fRuroVudori;
    const QSize cursor = pad->cursorSize();
    // The cursor's centre can travel only from half a cursor inside one edge to half a cursor
    // inside the other. On a pad 200 wide with a cursor of 20, x = 0.25 is at 0.25 * 180 + 10 =
    // 55.
    pad->mouseClickOrDrag(QPointF(0.25 * (pad->width() - cursor.width()) + cursor.width() / 2.0,
                                  0.75 * (pad->height() - cursor.height()) + cursor.height() / 2.0),
                          1.0f);
    std::printf("pad at (%.3f, %.3f)\n", pad->getX(), pad->getY());
    QApplication::processEvents();
    ok = Save(*editor, folder + QStringLiteral("/ruro-vudori.png")) && ok;
  }
  TVostMediaEngine::SetCoreAudioPlayer(nullptr);
  return ok ? 0 : 1;
}
