/*
 * Runs MEAudioDeviceDesc and its enumerator against null devices registered in AudioHardware, so
 * no real sound card is needed. Each test plugs in devices through the fixture, then turns string
 * codes into device IDs or looks devices up in the input and output lists. Two fixed codes stand
 * for whatever device is the default at the moment, while a code made of "Null:" and a device name
 * picks one particular device. The registered devices and the defaults are state shared through
 * AudioHardware, so the order of adding, selecting and removing decides each expected answer.
 */
#include "Source/Vost/_ME/MEAudioDeviceDesc.h"

#include <gtest/gtest.h>

#include "Platform/Audio/AudioHardware.h"
#include "support/NullAudioDeviceTest.h"

namespace {

class MEAudioDeviceDescTest : public NullAudioDeviceTest {
 protected:
  // This overload hides the Add of the base class, so the call below has to be qualified.
  AudioDeviceID Add(const char* name, uint32_t inputs, uint32_t outputs) {
    AudioNullDeviceConfig config;
    config.name = name;
    config.inputChannels = inputs;
    config.outputChannels = outputs;
    return NullAudioDeviceTest::Add(config);
  }
};

TEST_F(MEAudioDeviceDescTest, FixedCodesFollowTheDefaultDevicesAsTheyChange) {
  EXPECT_TRUE(MEAudioDeviceDesc::GetDefaultOutputStringCode().isEqual("QuorvaldWazHere_DefOutput"));
  EXPECT_TRUE(MEAudioDeviceDesc::GetDefaultInputStringCode().isEqual("QuorvaldWazHere_DefInput"));
  const ZzString out = MEAudioDeviceDesc::GetDefaultOutputStringCode();
  const ZzString in = MEAudioDeviceDesc::GetDefaultInputStringCode();
  const unsigned long builtIn = AudioHardware::BuiltInNullDevice();
  // With no default chosen yet, the output code resolves to the built-in null device.
  EXPECT_EQ(MEAudioDeviceDesc::GetAudioDeviceIDFromStringCode(out), builtIn);

  const AudioDeviceID speakers = Add("Speakers", 0, 2);
  const AudioDeviceID mic = Add("Microphone", 1, 0);
  AudioHardware::SetDefaultOutputDevice(speakers);
  AudioHardware::SetDefaultInputDevice(mic);
  // The codes were fetched before the defaults changed, so the device is looked up at each call
  // and not frozen into the code.
  EXPECT_EQ(MEAudioDeviceDesc::GetAudioDeviceIDFromStringCode(out), speakers);
  EXPECT_EQ(MEAudioDeviceDesc::GetAudioDeviceIDFromStringCode(in), mic);
  EXPECT_EQ(MEAudioDeviceDesc::GetDefaultOutputNbFrames(), 0u);
}

TEST_F(MEAudioDeviceDescTest, UIDCodesNameTheirDeviceUntilItIsUnplugged) {
  const AudioDeviceID card = Add("Card", 2, 2);
  EXPECT_EQ(MEAudioDeviceDesc::GetAudioDeviceIDFromStringCode(ZzString("Null:Card")), card);
  AudioHardware::RemoveNullDevice(card);
  // An ID of 0 means that no device matches, whether it was removed, never existed or the code is
  // empty.
  EXPECT_EQ(MEAudioDeviceDesc::GetAudioDeviceIDFromStringCode(ZzString("Null:Card")), 0u);
  EXPECT_EQ(MEAudioDeviceDesc::GetAudioDeviceIDFromStringCode(ZzString("nothing at all")), 0u);
  EXPECT_EQ(MEAudioDeviceDesc::GetAudioDeviceIDFromStringCode(ZzString("")), 0u);
  // The fixed codes are compared exactly.
  EXPECT_EQ(MEAudioDeviceDesc::GetAudioDeviceIDFromStringCode(ZzString("quorvaldwazhere_defoutput")), 0u);
}

TEST_F(MEAudioDeviceDescTest, EnumeratorListsEachSideWithOneCodePerDevice) {
  Add("Duplex", 2, 2);
  Add("Out Only", 0, 6);
  Add("In Only", 4, 0);
  const MEAudioDeviceDescEnumerator devices;
  // Gives the index of the code, or -1. The literal is -1L because both returns of a lambda with a
  // deduced type must have the same type as i.
  auto find = [](long count, auto getCode, const char* code) {
    for (long i = 0; i < count; ++i) {
      if (getCode(i).isEqual(code)) return i;
    }
    return -1L;
  };
  auto inCode = [&](long i) { return devices.GetInputDeviceStringCode(i); };
  auto outCode = [&](long i) { return devices.GetOutputDeviceStringCode(i); };
  const long duplexIn = find(devices.GetNbInputDevices(), inCode, "Null:Duplex");
  const long duplexOut = find(devices.GetNbOutputDevices(), outCode, "Null:Duplex");
  // These are assertions because the indexes are passed to the name getters below, which must not
  // receive -1.
  ASSERT_GE(duplexIn, 0);
  ASSERT_GE(duplexOut, 0);
  EXPECT_TRUE(devices.GetInputDeviceName(duplexIn).isEqual("Duplex"));
  EXPECT_TRUE(devices.GetOutputDeviceName(duplexOut).isEqual("Duplex"));
  EXPECT_GE(find(devices.GetNbOutputDevices(), outCode, "Null:Out Only"), 0);
  EXPECT_EQ(find(devices.GetNbInputDevices(), inCode, "Null:Out Only"), -1);
  EXPECT_GE(find(devices.GetNbInputDevices(), inCode, "Null:In Only"), 0);
  EXPECT_EQ(find(devices.GetNbOutputDevices(), outCode, "Null:In Only"), -1);
  // The built-in device and the duplex one are in both lists.
  EXPECT_EQ(devices.GetNbInputDevices(), 3);
  // Outputs are the built-in device, Duplex and Out Only. In Only has no output channels and is
  // left out.
  EXPECT_EQ(devices.GetNbOutputDevices(), 3);
}

}  // namespace
