#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run, test and benchmark.
# Idempotent and quiet when everything is present; fails loudly when a package cannot
# be installed.
set -euo pipefail

packages=(
  # compilers and build tools
  build-essential g++ cmake ninja-build ccache pkg-config git
  # clang 19 for the sanitizer trees; its runtimes name a report's frames with llvm-19's
  # llvm-symbolizer-19 and print bare addresses without it
  clang-19 libclang-rt-19-dev llvm-19 lld
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool x11-apps
  # two monitors on one Xvfb screen (xrandr --setmonitor) for the full-screen road
  x11-xserver-utils
  # the end-to-end roads read saved packages with it
  python3
  # interface
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libgl-dev qt6-qpa-plugins
  # media and devices
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev libavdevice-dev
  portaudio19-dev jackd2 libjack-jackd2-dev libasound2-dev
  libsndfile1-dev libplist-dev libavc1394-dev libiec61883-dev
  # peers for benchmarks only
  libfftw3-dev libsamplerate0-dev libsoxr-dev sox ffmpeg libavfilter-dev
  libsox-dev librubberband-dev ladspa-sdk swh-plugins tap-plugins caps
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps: installing ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
# jackd2 asks whether to enable real-time priority; answer no without a prompt.
echo "jackd2 jackd/tweak_rt_limits boolean false" | $SUDO debconf-set-selections
$SUDO apt-get update -qq
if ! $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/tmp/install-deps.$$.log 2>&1; then
  cat /tmp/install-deps.$$.log >&2
  echo "install-deps: FAILED to install: ${missing[*]}" >&2
  exit 1
fi
rm -f /tmp/install-deps.$$.log
