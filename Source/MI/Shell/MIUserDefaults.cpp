/*
 * Keeps typed preference values as text in an INI file and turns them back into typed values on
 * reading. The parsers return an empty optional for text they reject, and readStored passes that
 * on to read, which then turns to the registered layer. Writing goes the other way: each type in
 * the variant becomes text, or a list of texts for a colour, in a form its parser accepts.
 * Registered values stay in memory and are not written to the file.
 */
#include "Source/MI/Shell/MIUserDefaults.h"

#include <QByteArray>
#include <QStandardPaths>
#include <QStringList>

#include <charconv>
#include <cmath>
#include <type_traits>

namespace {

QString Key(const std::string& key) { return QString::fromStdString(key); }

// The shortest text that reads back as the same float.
QString FloatText(float value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  // to_chars writes no terminating zero, so the length is taken from the end pointer. The shortest
  // form of a float, such as 0.1, fits easily in 32 characters.
  return QString::fromLatin1(text, result.ptr - text);
}

std::optional<float> ParseFloat(const QString& text) {
  bool ok = false;
  const float v = text.trimmed().toFloat(&ok);
  // Text such as inf or nan can convert successfully, so finiteness is tested apart from ok.
  if (!ok || !std::isfinite(v))
    return std::nullopt;
  return v;
}

std::optional<long long> ParseInteger(const QString& text) {
  const QString t = text.trimmed();
  // A setting stored as a boolean can also be read as an integer. Other text must be a whole
  // number in range: 1.5 gives no value.
  if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
    return 1;
  if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
    return 0;
  bool ok = false;
  const long long v = t.toLongLong(&ok);
  if (!ok)
    return std::nullopt;
  return v;
}

std::optional<bool> ParseBool(const QString& text) {
  const QString t = text.trimmed().toLower();
  if (t == QLatin1String("true") || t == QLatin1String("yes"))
    return true;
  if (t == QLatin1String("false") || t == QLatin1String("no"))
    return false;
  // Numbers count too: 0 is false and any other integer, such as -3, is true.
  if (const std::optional<long long> v = ParseInteger(t))
    return *v != 0;
  return std::nullopt;
}

// An INI value that held commas comes back as a list; as text it is the list joined.
QString Text(const QVariant& stored) {
  if (stored.typeId() == QMetaType::QStringList)
    return stored.toStringList().join(QLatin1Char(','));
  return stored.toString();
}

std::optional<MIRGBAColor> ParseColor(const QVariant& stored) {
  // Accepts both the list that write stores and one text with commas, as a quoted INI value gives.
  // Components are not clamped to 0 to 1 here.
  const QStringList parts =
      stored.typeId() == QMetaType::QStringList ? stored.toStringList() : stored.toString().split(QLatin1Char(','));
  if (parts.size() != 4)
    return std::nullopt;
  float c[4];
  for (int i = 0; i < 4; ++i) {
    const std::optional<float> v = ParseFloat(parts[i]);
    if (!v)
      return std::nullopt;
    c[i] = *v;
  }
  return MIRGBAColor{c[0], c[1], c[2], c[3]};
}

// The length is checked before decoding, so oversized text costs no decoding. The limit is 1398104
// characters: 1048576 / 3 is 349525, plus one for a partial last group, times 4.
std::optional<std::vector<uint8_t>> ParseData(const QString& text) {
  // Base64 takes four characters for three bytes.
  if (text.size() > (MIUserDefaults::kMaxDataBytes / 3 + 1) * 4)
    return std::nullopt;
  // By default Qt skips illegal characters, which would turn damaged text into wrong bytes; this
  // flag makes the decoding fail instead.
  const auto decoded = QByteArray::fromBase64Encoding(text.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded)
    return std::nullopt;
  return std::vector<uint8_t>(decoded.decoded.begin(), decoded.decoded.end());
}

}  // namespace

QString MIUserDefaults::defaultFilePath() {
  // The generic location holds no application name, so the subfolder is spelled out.
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/Strovane-AV/Strovane-AV.conf");
}

MIUserDefaults::MIUserDefaults(const QString& filePath) : fSettings(filePath, QSettings::IniFormat) {}

void MIUserDefaults::registerDefaults(const MIDefaultsTable& defaults) {
  // Registering a key again replaces its earlier value, and keys not in the table keep theirs.
  for (const auto& [key, value] : defaults)
    fRegistered[key] = value;
}

std::optional<MIDefaultValue> MIUserDefaults::read(const std::string& key, MIDefaultKind kind) {
  if (std::optional<MIDefaultValue> stored = readStored(Key(key), kind))
    return stored;
  const auto registered = fRegistered.find(key);
  if (registered == fRegistered.end())
    return std::nullopt;
  // The registered value may be of another kind than the one asked for, hence the conversion.
  return MIConvertDefaultValue(registered->second, kind);
}

std::optional<MIDefaultValue> MIUserDefaults::readStored(const QString& key, MIDefaultKind kind) const {
  if (!fSettings.contains(key))
    return std::nullopt;
  const QVariant stored = fSettings.value(key);
  switch (kind) {
  case MIDefaultKind::kInteger:
    if (const auto v = ParseInteger(Text(stored)))
      return *v;
    return std::nullopt;
  case MIDefaultKind::kBool:
    if (const auto v = ParseBool(Text(stored)))
      return *v;
    return std::nullopt;
  case MIDefaultKind::kFloat:
    if (const auto v = ParseFloat(Text(stored)))
      return *v;
    return std::nullopt;
  // Text has no invalid form, so a stored key is answered from the file here, even when it is
  // empty.
  case MIDefaultKind::kString:
    return Text(stored).toStdString();
  case MIDefaultKind::kData:
    if (auto v = ParseData(Text(stored)))
      return std::move(*v);
    return std::nullopt;
  case MIDefaultKind::kColor:
    // The colour parser gets the variant itself, since it tells a list from a text on its own.
    if (const auto v = ParseColor(stored))
      return *v;
    return std::nullopt;
  }
  return std::nullopt;
}

void MIUserDefaults::write(const std::string& key, const MIDefaultValue& value) {
  const QString k = Key(key);
  // The lambda is compiled once for each type in the variant, and if constexpr discards the
  // branches that do not fit. The last branch takes whatever is left as a colour, so a new type
  // without the four colour members fails to compile until it gets its own branch.
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, long long>) {
          fSettings.setValue(k, QString::number(v));
        } else if constexpr (std::is_same_v<T, bool>) {
          fSettings.setValue(k, v ? QStringLiteral("true") : QStringLiteral("false"));
        } else if constexpr (std::is_same_v<T, float>) {
          fSettings.setValue(k, FloatText(v));
        } else if constexpr (std::is_same_v<T, std::string>) {
          fSettings.setValue(k, QString::fromStdString(v));
        } else if constexpr (std::is_same_v<T, std::vector<uint8_t>>) {
          const QByteArray bytes(reinterpret_cast<const char*>(v.data()), static_cast<qsizetype>(v.size()));
          fSettings.setValue(k, QString::fromLatin1(bytes.toBase64()));
        } else {
          fSettings.setValue(k, QStringList{FloatText(v.red), FloatText(v.green), FloatText(v.blue), FloatText(v.alpha)});
        }
      },
      value);
}

void MIUserDefaults::remove(const std::string& key) { fSettings.remove(Key(key)); }

bool MIUserDefaults::synchronize() {
  // setValue changes only memory at first, so the status tells of a failed write only after sync.
  fSettings.sync();
  return fSettings.status() == QSettings::NoError;
}

bool MIUserDefaults::isStored(const std::string& key) const { return fSettings.contains(Key(key)); }
