/*
 * Builds the editor's widgets in code and hands them to the controller. ZeptorProAddLayouts
 * registers a creator for each layout name; the creator goes through the controller's CreateView,
 * which comes back to ZeptorProLoadLayout to make the view. Build then lays out the top row and
 * the five tab pages, storing each control in one of the controller's outlets. Signals are
 * connected last, because the handlers capture pointers taken from those outlets.
 */
#include "Effects/NoiseReduction/ZeptorProLayout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "Effects/NoiseReduction/ZeptorProSlider.h"
#include "Effects/NoiseReduction/ZeptorProView.h"
#include "Effects/NoiseReduction/ZeptorProViewController.h"
#include "Effects/ZeptorPro.h"
#include "Source/QUEX/Views/QUEXPluginViewFactory.h"

namespace {

// Always item 0 of the preset popup. The controller takes index 0 to mean no factory preset, which
// puts factory preset k at item k + 1.
constexpr const char* kCustomPresetTitle = "Custom Settings";

// One tab page: a switch on top, then one row per control (name, control, value).
class Page {
 public:
  // A Page is only a builder and may go out of scope once its page is filled: the widgets are
  // owned by their Qt parents, and the tab widget keeps the page.
  Page(QTabWidget& tabs, const char* identifier, const char* title) : fPage(new QWidget(&tabs)) {
    fPage->setObjectName(identifier);
    fGrid = new QGridLayout(fPage);
    // Spare width goes to the control column, so names and values keep their natural size.
    fGrid->setColumnStretch(1, 1);
    tabs.addTab(fPage, title);
  }

  QWidget* Widget() const { return fPage; }

  QCheckBox* Switch(const char* text, const char* toolTip) {
    auto* box = new QCheckBox(text, fPage);
    box->setToolTip(toolTip);
    box->setAccessibleName(text);
    // The switch spans all three columns and so does not go through AddRow, which means it has to
    // advance the row and join the focus chain itself.
    fGrid->addWidget(box, fRow++, 0, 1, 3);
    fChain.push_back(box);
    return box;
  }

  // The index picks the parameter's range, unit and default. It must be the index that the
  // controller's Controls() pairs with the same outlet, or the slider would show one parameter and
  // change another.
  ZeptorProSlider* Slider(long index, const char* label) {
    auto* slider = new ZeptorProSlider(g_paramInfos[index], fPage);
    auto* name = new QLabel(label, fPage);
    // The ampersand in a label marks its shortcut letter, which moves the focus to the buddy.
    // Letters should therefore be unique within a page and differ from those of the top row.
    name->setBuddy(slider);
    auto* value = new QLabel(fPage);
    // Room for a long reading is reserved up front, so the sliders do not change width as the
    // digits change.
    value->setMinimumWidth(value->fontMetrics().horizontalAdvance("-96.0 dB  "));
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    slider->setValueLabel(value);
    AddRow(name, slider, value);
    return slider;
  }

  // The position of an item is the value stored for the parameter, so the order of the names
  // matters.
  QComboBox* Popup(const char* label, const char* const* items, int count, const char* toolTip) {
    auto* popup = new QComboBox(fPage);
    for (int i = 0; i < count; ++i) {
      popup->addItem(QString::fromUtf8(items[i]));
    }
    popup->setToolTip(toolTip);
    popup->setAccessibleName(label);
    auto* name = new QLabel(label, fPage);
    name->setBuddy(popup);
    AddRow(name, popup, nullptr);
    return popup;
  }

  // Tab moves through the page's controls from top to bottom; the page hands the focus to
  // its first control.
  void FinishFocusChain() {
    // Tab order is set pair by pair, so the loop starts at the second control and does nothing for
    // a page with fewer than two.
    for (size_t i = 1; i < fChain.size(); ++i) {
      QWidget::setTabOrder(fChain[i - 1], fChain[i]);
    }
    if (!fChain.empty()) {
      fPage->setFocusProxy(fChain.front());
    }
    // The empty row after the last control takes all spare height and holds the rows together at
    // the top.
    fGrid->setRowStretch(fRow, 1);
  }

 private:
  // Adding to the grid and to the focus chain in one place keeps the tab order the same as the
  // order on screen.
  void AddRow(QLabel* name, QWidget* control, QLabel* value) {
    fGrid->addWidget(name, fRow, 0);
    fGrid->addWidget(control, fRow, 1);
    if (value != nullptr) {
      fGrid->addWidget(value, fRow, 2);
    }
    ++fRow;
    fChain.push_back(control);
  }

  QWidget* fPage;
  QGridLayout* fGrid;
  int fRow = 0;
  std::vector<QWidget*> fChain;
};

// This and the other page builders follow one pattern: the calls run in the order the rows appear,
// each result goes into the matching outlet, and the focus chain is finished only after the last
// control has been added.
void BuildPop(QTabWidget& tabs, ZeptorProViewController& c) {
  Page page(tabs, "POP", "Pops");
  c.fMainPaneSubViewPop = page.Widget();
  c.OnOffButtonPop = page.Switch("Remove pops and clicks", "Pop removal on or off");
  c.SliderPopSensitivity = page.Slider(kZeptorPopSensitivity, "&Sensitivity");
  page.FinishFocusChain();
}

void BuildRumble(QTabWidget& tabs, ZeptorProViewController& c) {
  Page page(tabs, "RUM", "Rumble");
  c.fMainPaneSubViewRumble = page.Widget();
  c.OnOffButtonRumble = page.Switch("Remove rumble", "Rumble filter on or off");
  c.SliderRumbleFrequency = page.Slider(kZeptorRumbleFreq, "&Frequency");
  c.SliderRumblePeak = page.Slider(kZeptorRumblePeak, "&Peak");
  page.FinishFocusChain();
}

void BuildHum(QTabWidget& tabs, ZeptorProViewController& c) {
  Page page(tabs, "HUM", "Hum");
  c.fMainPaneSubViewHum = page.Widget();
  c.OnOffButtonHum = page.Switch("Remove hum", "Hum filter on or off");
  c.SliderHumFrequency = page.Slider(kZeptorHumFreq, "&Frequency");
  c.SliderHumFrequencyFine = page.Slider(kZeptorHumFreqFine, "F&ine tuning");
  c.SliderHumSensitivity = page.Slider(kZeptorHumSensitivity, "&Sensitivity");
  page.FinishFocusChain();
}

void BuildNoise(QTabWidget& tabs, ZeptorProViewController& c) {
  Page page(tabs, "NOI", "Noise");
  c.fMainPaneSubViewNoise = page.Widget();
  c.OnOffButtonNoise = page.Switch("Reduce noise", "Noise reduction on or off");
  c.PopupNoiseSignature = page.Popup("Si&gnature", g_noiseSigNames, kZeptorNoiseSignatureCount,
                                     "The shape of the noise to remove");
  c.SliderNoiseThreshold = page.Slider(kZeptorNoiseThreshold, "&Threshold");
  c.SliderNoiseThresholdAdjustLow = page.Slider(kZeptorNoiseAdjustLow, "&Low adjust");
  c.SliderNoiseThresholdAdjustMid = page.Slider(kZeptorNoiseAdjustMid, "&Mid adjust");
  c.SliderNoiseThresholdAdjustHigh = page.Slider(kZeptorNoiseAdjustHigh, "&High adjust");
  // The outlet is called a gain, but the parameter behind it is the attenuation.
  c.SliderNoiseGain = page.Slider(kZeptorNoiseAttenuation, "Atte&nuation");
  c.SliderNoiseAttack = page.Slider(kZeptorNoiseAttack, "&Attack");
  c.SliderNoiseDecay = page.Slider(kZeptorNoiseDecay, "&Decay");
  page.FinishFocusChain();
}

void BuildEnhancements(QTabWidget& tabs, ZeptorProViewController& c) {
  Page page(tabs, "ENH", "Enhance");
  c.fMainPaneSubViewEnhancements = page.Widget();
  c.OnOffButtonEnhancement = page.Switch("Enhance", "Enhancement on or off");
  c.SliderEnhancementBass = page.Slider(kZeptorEnhancementBass, "&Bass");
  c.SliderEnhancementTreble = page.Slider(kZeptorEnhancementTreble, "&Treble");
  c.SliderEnhancementStereo = page.Slider(kZeptorEnhancementStereo, "&Stereo");
  page.FinishFocusChain();
}

// Only signals of user actions are used here. Qt sends clicked and activated when the user acts,
// not when code calls setChecked or setCurrentIndex, so the controller can refresh the controls
// from a preset without its own handlers running.
void ConnectActions(ZeptorProViewController& c) {
  for (QCheckBox* button : {c.OnOffButtonPop, c.OnOffButtonRumble, c.OnOffButtonHum,
                            c.OnOffButtonNoise, c.OnOffButtonEnhancement}) {
    // The button is captured by value, so each handler passes on its own switch. Naming the
    // controller as context ends the connection when the controller is destroyed.
    QObject::connect(button, &QCheckBox::clicked, &c, [&c, button] { c.OnOffButton(button); });
  }
  for (ZeptorProSlider* slider :
       {c.SliderPopSensitivity, c.SliderRumbleFrequency, c.SliderRumblePeak, c.SliderHumFrequency,
        c.SliderHumFrequencyFine, c.SliderHumSensitivity, c.SliderNoiseThreshold,
        c.SliderNoiseThresholdAdjustLow, c.SliderNoiseThresholdAdjustMid,
        c.SliderNoiseThresholdAdjustHigh, c.SliderNoiseGain, c.SliderNoiseAttack,
        c.SliderNoiseDecay, c.SliderEnhancementBass, c.SliderEnhancementTreble,
        c.SliderEnhancementStereo}) {
    slider->setEditedHandler([&c, slider] { c.Slider(slider); });
  }
  QObject::connect(c.PopupNoiseSignature, &QComboBox::activated, &c,
                   [&c] { c.Popup(c.PopupNoiseSignature); });
  QObject::connect(c.BypassButton, &QCheckBox::clicked, &c, [&c] { c.Bypass(c.BypassButton); });
  QObject::connect(c.PresetButton, &QComboBox::activated, &c, [&c] { c.Preset(c.PresetButton); });
}

void Build(ZeptorProView& view, ZeptorProViewController& c, const char* title) {
  auto* column = new QVBoxLayout(&view);
  auto* top = new QHBoxLayout;
  auto* heading = new QLabel(title, &view);
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  top->addWidget(heading);
  top->addStretch(1);
  c.PresetButton = new QComboBox(&view);
  // Must be added before any factory preset, as the controller appends those later and counts on
  // this item being first.
  c.PresetButton->addItem(kCustomPresetTitle);
  c.PresetButton->setToolTip("Factory presets");
  c.PresetButton->setAccessibleName("Preset");
  auto* presetLabel = new QLabel("P&reset", &view);
  presetLabel->setBuddy(c.PresetButton);
  top->addWidget(presetLabel);
  top->addWidget(c.PresetButton);
  // The box reads the opposite way to the plug-in's flag: checked means processing, and the
  // controller's Bypass inverts it.
  c.BypassButton = new QCheckBox("A&ctive", &view);
  c.BypassButton->setToolTip("Clear to bypass the plug-in");
  top->addWidget(c.BypassButton);
  column->addLayout(top);

  c.fTabView = new QTabWidget(&view);
  c.fTabView->setObjectName("ZeptorTabs");
  column->addWidget(c.fTabView, 1);
  BuildPop(*c.fTabView, c);
  BuildRumble(*c.fTabView, c);
  BuildHum(*c.fTabView, c);
  BuildNoise(*c.fTabView, c);
  BuildEnhancements(*c.fTabView, c);
  // The editor opens on the page that holds its first focus control.
  c.fTabView->setCurrentWidget(c.fMainPaneSubViewNoise);
  QWidget::setTabOrder(c.PresetButton, c.BypassButton);
  QWidget::setTabOrder(c.BypassButton, c.fTabView);
  // Has to follow the page builders, since it dereferences every control outlet.
  ConnectActions(c);
}

}  // namespace

// The name decides only the heading and the object name; both layouts get the same pages and
// controls. A null or unknown name returns before anything is created, so the caller still owns
// the controller then.
bool ZeptorProLoadLayout(const char* layoutName, ZeptorProViewController& owner) {
  const char* title = nullptr;
  if (layoutName != nullptr && std::strcmp(layoutName, ZeptorVanillaPluginClass::kLayoutName) == 0) {
    title = "Zeptor 1.6";
  } else if (layoutName != nullptr && std::strcmp(layoutName, ZeptorProPluginClass::kLayoutName) == 0) {
    title = "Zeptor Pro";
  } else {
    return false;
  }
  // The view starts without a parent and is handed out through the owner's theView, so whoever
  // asked for it has to place it in a window or delete it.
  auto* view = new ZeptorProView;
  view->setObjectName(layoutName);
  view->viewController = &owner;
  owner.theView = view;
  // From here on deleting the view also deletes the controller.
  owner.setParent(view);
  Build(*view, owner, title);
  return true;
}

void ZeptorProAddLayouts(QUEXPluginViewFactory& factory) {
  for (const char* name : {ZeptorVanillaPluginClass::kLayoutName, ZeptorProPluginClass::kLayoutName}) {
    // The creator keeps a copy of the name's pointer, so the text must live as long as the factory
    // can call it. The class argument is ignored because the name already settles the layout.
    factory.AddLayout(name, [name](const VQUEXPluginClass&, void* object) -> QUEXPluginView* {
      return ZeptorProViewController::CreateView(name, object);
    });
  }
}
