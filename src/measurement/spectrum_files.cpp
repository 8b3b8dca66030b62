#include "measurement/spectrum_files.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "calibration/calibration_store.h"
#include "calibration/scan_time_setting.h"
#include "platform/failure.h"
#include "platform/file_replacement.h"
#include "platform/utf8_path.h"

namespace razezi {
namespace {

// The longest line JCAMP-DX allows.
constexpr std::size_t JcampLineLength = 80;

// The shortest text that reads back to the same value.
template <typename Number>
void AppendNumber(std::string& out, Number value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof(text), value).ptr;
  out.append(text, end);
}

template <typename Number>
std::string NumberText(Number value) {
  std::string text;
  AppendNumber(text, value);
  return text;
}

// Whether the pixel's value of the mode stands in the file: a flagged pixel
// has none, except a transmittance at or below the dark, which is the number
// it is (0 or negative) beside its flag.
bool HasValue(const ProcessedSpectrum& spectrum, int pixel) {
  const PixelFlag flag = spectrum.flag[static_cast<std::size_t>(pixel)];
  return flag == PixelFlag::None ||
         (spectrum.mode == DisplayMode::Transmittance && flag == PixelFlag::SampleAtDark);
}

// The column of the mode's value; none in Counts mode unsmoothed, where the
// counts column is that value.
std::optional<std::string_view> ValueColumn(DisplayMode mode, int smoothing) {
  if (mode != DisplayMode::Counts) return ModeColumn(mode);
  if (smoothing > 0) return "smoothed_counts";
  return std::nullopt;
}

std::vector<std::string> ColumnNames(DisplayMode mode, int smoothing, bool dark, bool reference) {
  std::vector<std::string> names{"pixel", "wavelength_nm", "counts", "max_counts"};
  if (dark) names.emplace_back("dark");
  if (reference) names.emplace_back("reference");
  if (const auto value = ValueColumn(mode, smoothing)) names.emplace_back(*value);
  names.emplace_back("flag");
  return names;
}

// The header's keys and values, in the order the CSV writes them: the
// sample's, then the dark's and the reference's with their role before each
// key.
using HeaderLines = std::vector<std::pair<std::string, std::string>>;

void AddSettings(HeaderLines& lines, const std::string& prefix, const SpectrumSettings& settings) {
  lines.emplace_back(prefix + "taken_utc", settings.takenUtc);
  lines.emplace_back(prefix + "scan_time_ms", std::to_string(settings.scanTimeMs));
  lines.emplace_back(prefix + "averaged_scans", std::to_string(settings.scans));
  for (std::size_t c = 0; c < 3; ++c) {
    lines.emplace_back(prefix + "c" + std::to_string(c + 1), NumberText(settings.coefficients[c]));
  }
  lines.emplace_back(prefix + "instrument", settings.instrument);
}

HeaderLines Header(const SpectrumExport& spectrum) {
  HeaderLines lines;
  lines.emplace_back("program_version", std::string(spectrum.programVersion));
  AddSettings(lines, "", spectrum.sample);
  lines.emplace_back("smoothing", std::to_string(spectrum.smoothing));
  lines.emplace_back("mode", std::string(ModeColumn(spectrum.processed->mode)));
  if (spectrum.dark != nullptr) AddSettings(lines, "dark_", spectrum.dark->settings);
  if (spectrum.reference != nullptr) {
    AddSettings(lines, "reference_", spectrum.reference->settings);
  }
  return lines;
}

void CheckComplete(const SpectrumExport& spectrum) {
  if (spectrum.counts == nullptr || spectrum.processed == nullptr ||
      spectrum.wavelengthsNm == nullptr) {
    throw std::logic_error("a spectrum export without its counts, values or wavelengths");
  }
  // A line break inside a value would end the header line early and make
  // the rest of it a line of its own.
  for (const auto& [key, value] : Header(spectrum)) {
    if (value.find_first_of("\r\n") != std::string::npos) {
      throw Failure("The " + key + " \"" + value + "\" holds a line break: it cannot be written");
    }
  }
}

// A mean over scans of which one reached full scale has lost the top of
// what fell on the pixel: it is no measurement, and its field stays empty.
void AppendMean(std::string& out, const AveragedSpectrum& spectrum, int pixel) {
  out += ',';
  if (!spectrum.saturated(pixel)) AppendNumber(out, spectrum.mean[static_cast<std::size_t>(pixel)]);
}

std::string JcampYUnits(DisplayMode mode) {
  switch (mode) {
    case DisplayMode::Absorbance:
      return "ABSORBANCE";
    case DisplayMode::Transmittance:
      return "TRANSMITTANCE";
    case DisplayMode::Counts:
    case DisplayMode::DarkCorrected:
      break;
  }
  return "ARBITRARY UNITS";
}

// A labelled data record, broken into lines of at most 80 characters: a
// value goes on in the lines that follow its label's.
void AppendJcampRecord(std::string& out, std::string_view label, std::string_view value) {
  std::string line = "##" + std::string(label) + "=";
  std::string_view rest = value;
  for (;;) {
    const std::size_t room = JcampLineLength - line.size();
    line += rest.substr(0, room);
    rest.remove_prefix(std::min(room, rest.size()));
    out += line;
    out += '\n';
    if (rest.empty()) return;
    line.clear();
  }
}

std::string JcampLabel(std::string key) {
  for (char& c : key) {
    c = c == '_' ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return "$" + key;
}

// "2026-12-17T19:28:32.123Z"
bool IsUtcTimeText(std::string_view text) {
  constexpr std::string_view Shape = "0000-00-00T00:00:00.000Z";
  if (text.size() != Shape.size()) return false;
  for (std::size_t i = 0; i < Shape.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (Shape[i] == '0' ? !digit : text[i] != Shape[i]) return false;
  }
  return true;
}

// JCAMP-DX's own form of a time, "YYYY/MM/DD HH:MM:SS.SSS +0000", from the
// ISO text "YYYY-MM-DDTHH:MM:SS.SSSZ" (which ##$TAKEN UTC keeps as well).
std::string JcampLongDate(std::string_view utc) {
  if (!IsUtcTimeText(utc)) throw std::logic_error("a spectrum's time that is not UTC text");
  std::string date(utc.substr(0, 23));
  for (const std::size_t dash : {4, 7}) date[dash] = '/';
  date[10] = ' ';
  return date + " +0000";
}

// Reading back.

class CsvReader {
public:
  explicit CsvReader(std::string_view text) : rest_(text) {}

  // The next line without its end; nothing at the end of the text.
  std::optional<std::string_view> next() {
    if (rest_.empty()) return std::nullopt;
    ++number_;
    const std::size_t end = rest_.find('\n');
    if (end == std::string_view::npos) fail("the line does not end");
    std::string_view line = rest_.substr(0, end);
    rest_.remove_prefix(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
  }

  [[noreturn]] void fail(const std::string& why) const { failAt(number_, why); }
  [[noreturn]] static void failAt(int line, const std::string& why) {
    throw Failure("line " + std::to_string(line) + ": " + why);
  }
  // The number of the line `next` gave last.
  int line() const { return number_; }

private:
  std::string_view rest_;
  int number_ = 0;
};

template <typename Number>
std::optional<Number> ParseNumber(std::string_view text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if constexpr (std::is_floating_point_v<Number>) {
    if (!std::isfinite(value)) return std::nullopt;
  }
  return value;
}

std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t comma = line.find(',');
    fields.push_back(line.substr(0, comma));
    if (comma == std::string_view::npos) return fields;
    line.remove_prefix(comma + 1);
  }
}

class HeaderReader {
public:
  explicit HeaderReader(const CsvReader& reader) : reader_(reader) {}

  void add(std::string_view line) {
    if (!line.starts_with("# ")) reader_.fail("a header line is \"# key: value\"");
    line.remove_prefix(2);
    const std::size_t colon = line.find(": ");
    if (colon == std::string_view::npos) reader_.fail("a header line is \"# key: value\"");
    const std::string key(line.substr(0, colon));
    if (!Known(key)) reader_.fail("unknown header key '" + key + "'");
    const Value value{std::string(line.substr(colon + 2)), reader_.line()};
    if (!values_.emplace(key, value).second) {
      reader_.fail("header key '" + key + "' given twice");
    }
  }

  bool has(const std::string& key) const { return values_.contains(key); }

  const std::string& text(const std::string& key) const { return value(key).text; }

  template <typename Number>
  Number number(const std::string& key, Number low, Number high) const {
    const std::optional<Number> parsed = ParseNumber<Number>(text(key));
    if (!parsed || *parsed < low || *parsed > high) {
      fail(key, "header '" + key + "' is not a number from " + std::to_string(low) + " to " +
                    std::to_string(high));
    }
    return *parsed;
  }

  // Names the line that holds the key, not the line being read.
  [[noreturn]] void fail(const std::string& key, const std::string& why) const {
    CsvReader::failAt(value(key).line, why);
  }

  SpectrumSettings settings(const std::string& prefix) const {
    SpectrumSettings settings;
    settings.takenUtc = text(prefix + "taken_utc");
    if (!IsUtcTimeText(settings.takenUtc)) {
      fail(prefix + "taken_utc", "header '" + prefix + "taken_utc' is not a UTC time such as " +
                                     "2026-12-17T19:28:32.123Z");
    }
    settings.scanTimeMs = number(prefix + "scan_time_ms", ShortestScanTimeMs, LongestScanTimeMs);
    // A dark or reference averaged from a recording holds as many scans as
    // the recording had records, far more than an average the user sets.
    settings.scans =
        number(prefix + "averaged_scans", MinAveragedScans, std::numeric_limits<int>::max());
    for (std::size_t c = 0; c < 3; ++c) {
      const std::string key = prefix + "c" + std::to_string(c + 1);
      const std::optional<float> value = ParseNumber<float>(text(key));
      if (!value) fail(key, "header '" + key + "' is not a number");
      settings.coefficients[c] = *value;
    }
    settings.instrument = text(prefix + "instrument");
    return settings;
  }

private:
  static bool Known(std::string_view key) {
    constexpr std::string_view Keys[] = {"program_version", "smoothing", "mode"};
    constexpr std::string_view SettingKeys[] = {"taken_utc", "scan_time_ms", "averaged_scans", "c1",
                                                "c2",        "c3",           "instrument"};
    if (std::find(std::begin(Keys), std::end(Keys), key) != std::end(Keys)) return true;
    for (const std::string_view prefix : {"dark_", "reference_", ""}) {
      if (!key.starts_with(prefix)) continue;
      const std::string_view rest = key.substr(prefix.size());
      if (std::find(std::begin(SettingKeys), std::end(SettingKeys), rest) != std::end(SettingKeys))
        return true;
    }
    return false;
  }

  struct Value {
    std::string text;
    int line = 0;
  };

  const Value& value(const std::string& key) const {
    const auto found = values_.find(key);
    if (found == values_.end()) reader_.fail("no header line '" + key + "' before the columns");
    return found->second;
  }

  const CsvReader& reader_;
  std::map<std::string, Value> values_;
};

DisplayMode ModeNamed(const HeaderReader& header) {
  const std::string& name = header.text("mode");
  for (const DisplayMode mode : {DisplayMode::Counts, DisplayMode::DarkCorrected,
                                 DisplayMode::Transmittance, DisplayMode::Absorbance}) {
    if (ModeColumn(mode) == name) return mode;
  }
  header.fail("mode",
              "header 'mode' is not one of counts, dark_corrected, transmittance_percent, "
              "absorbance");
}

bool IsFlagName(std::string_view name) {
  for (const PixelFlag flag : {PixelFlag::None, PixelFlag::Saturated, PixelFlag::ReferenceAtDark,
                               PixelFlag::SampleAtDark}) {
    if (FlagName(flag) == name) return true;
  }
  return false;
}

std::string Lowercase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

}  // namespace

std::string SpectrumCsv(const SpectrumExport& spectrum) {
  CheckComplete(spectrum);
  std::string out;
  out.reserve(PixelCount * 96);
  for (const auto& [key, value] : Header(spectrum)) {
    out += "# " + key + ": " + value + "\n";
  }
  const ProcessedSpectrum& processed = *spectrum.processed;
  const std::vector<std::string> columns = ColumnNames(
      processed.mode, spectrum.smoothing, spectrum.dark != nullptr, spectrum.reference != nullptr);
  for (std::size_t c = 0; c < columns.size(); ++c) {
    if (c > 0) out += ',';
    out += columns[c];
  }
  out += '\n';
  const bool valueColumn = ValueColumn(processed.mode, spectrum.smoothing).has_value();
  for (int p = 0; p < PixelCount; ++p) {
    const auto i = static_cast<std::size_t>(p);
    AppendNumber(out, p);
    out += ',';
    AppendNumber(out, (*spectrum.wavelengthsNm)[i]);
    AppendMean(out, *spectrum.counts, p);
    out += ',';
    AppendNumber(out, spectrum.counts->max[i]);
    if (spectrum.dark != nullptr) AppendMean(out, spectrum.dark->counts, p);
    if (spectrum.reference != nullptr) AppendMean(out, spectrum.reference->counts, p);
    if (valueColumn) {
      out += ',';
      if (HasValue(processed, p)) AppendNumber(out, processed.value[i]);
    }
    out += ',';
    out += FlagName(processed.flag[i]);
    out += '\n';
  }
  return out;
}

std::string SpectrumJcamp(const SpectrumExport& spectrum) {
  CheckComplete(spectrum);
  const ProcessedSpectrum& processed = *spectrum.processed;
  const WavelengthTable& x = *spectrum.wavelengthsNm;
  // JCAMP-DX has no flags: a flagged pixel is left out. The rest go in
  // ascending wavelength, whichever way the calibration runs.
  std::vector<int> pixels;
  for (int p = 0; p < PixelCount; ++p) {
    if (processed.flag[static_cast<std::size_t>(p)] == PixelFlag::None) pixels.push_back(p);
  }
  if (pixels.empty()) throw Failure("Every pixel is flagged: there is no value to write");
  std::stable_sort(pixels.begin(), pixels.end(), [&x](int a, int b) {
    return x[static_cast<std::size_t>(a)] < x[static_cast<std::size_t>(b)];
  });
  // Transmittance is kept in percent, exactly as computed; the factor makes
  // it the fraction that the unit means.
  const double yFactor = processed.mode == DisplayMode::Transmittance ? 0.01 : 1;
  const auto y = [&](int p) { return processed.value[static_cast<std::size_t>(p)]; };

  std::string out;
  const std::string mode(ModeColumn(processed.mode));
  AppendJcampRecord(out, "TITLE", "RaZezi " + mode + " spectrum " + spectrum.sample.takenUtc);
  AppendJcampRecord(out, "JCAMP-DX", "4.24");
  AppendJcampRecord(out, "DATA TYPE", "UV/VIS SPECTRUM");
  AppendJcampRecord(out, "ORIGIN", "RaZezi " + std::string(spectrum.programVersion));
  AppendJcampRecord(out, "OWNER", "");
  AppendJcampRecord(out, "LONGDATE", JcampLongDate(spectrum.sample.takenUtc));
  AppendJcampRecord(out, "XUNITS", "NANOMETERS");
  AppendJcampRecord(out, "YUNITS", JcampYUnits(processed.mode));
  AppendJcampRecord(out, "XFACTOR", "1");
  AppendJcampRecord(out, "YFACTOR", NumberText(yFactor));
  AppendJcampRecord(out, "FIRSTX", NumberText(x[static_cast<std::size_t>(pixels.front())]));
  AppendJcampRecord(out, "LASTX", NumberText(x[static_cast<std::size_t>(pixels.back())]));
  AppendJcampRecord(out, "NPOINTS", std::to_string(pixels.size()));
  AppendJcampRecord(out, "FIRSTY", NumberText(y(pixels.front()) * yFactor));
  for (const auto& [key, value] : Header(spectrum)) {
    // A reader takes "$$" for the start of a comment and "##" at the start
    // of a continued line for the next label: the value would come back cut.
    for (const std::string_view mark : {"$$", "##"}) {
      if (value.find(mark) != std::string::npos) {
        throw Failure("The " + key + " \"" + value + "\" holds \"" + std::string(mark) +
                      "\", which JCAMP-DX does not keep in a value: export the spectrum as CSV");
      }
    }
    AppendJcampRecord(out, JcampLabel(key), value);
  }
  AppendJcampRecord(out, "XYPOINTS", "(XY..XY)");
  for (const int p : pixels) {
    AppendNumber(out, x[static_cast<std::size_t>(p)]);
    out += ',';
    AppendNumber(out, y(p));
    out += '\n';
  }
  AppendJcampRecord(out, "END", "");
  return out;
}

StoredSpectrum ReadSpectrumCsv(std::string_view text) {
  CsvReader reader(text);
  HeaderReader header(reader);
  std::optional<std::string_view> line;
  for (line = reader.next(); line && line->starts_with('#'); line = reader.next()) {
    header.add(*line);
  }
  if (!line) reader.fail("no row of column names after the header");

  StoredSpectrum spectrum;
  spectrum.settings = header.settings("");
  spectrum.counts.scans = spectrum.settings.scans;
  // Read only to be checked: every file of ours has them.
  header.text("program_version");
  const int smoothing = header.number("smoothing", 0, MaxSmoothing);
  const DisplayMode mode = ModeNamed(header);
  const bool dark = header.has("dark_taken_utc");
  const bool reference = header.has("reference_taken_utc");
  if (dark) header.settings("dark_");
  if (reference) header.settings("reference_");

  const std::vector<std::string> columns = ColumnNames(mode, smoothing, dark, reference);
  if (SplitFields(*line) != std::vector<std::string_view>(columns.begin(), columns.end())) {
    std::string expected;
    for (const std::string& column : columns) expected += (expected.empty() ? "" : ",") + column;
    reader.fail("the columns are not " + expected);
  }
  for (int p = 0; p < PixelCount; ++p) {
    line = reader.next();
    if (!line) reader.fail("the file ends before pixel " + std::to_string(p));
    const std::vector<std::string_view> fields = SplitFields(*line);
    if (fields.size() != columns.size()) {
      reader.fail(std::to_string(fields.size()) + " fields where there are " +
                  std::to_string(columns.size()) + " columns");
    }
    if (ParseNumber<int>(fields[0]) != p) reader.fail("the row of pixel " + std::to_string(p));
    if (!ParseNumber<double>(fields[1])) reader.fail("the wavelength is not a number");
    // A pixel whose value the driver lost has no highest count but out of
    // scale: the writer writes it as "inf".
    const std::optional<float> max =
        fields[3] == "inf" ? std::numeric_limits<float>::infinity() : ParseNumber<float>(fields[3]);
    if (!max) reader.fail("max_counts is not a number");
    const auto i = static_cast<std::size_t>(p);
    spectrum.counts.max[i] = *max;
    const bool saturated = spectrum.counts.saturated(p);
    if (fields[2].empty() != saturated) {
      reader.fail(saturated ? "counts given for a pixel that reached full scale"
                            : "no counts for a pixel below full scale");
    }
    // The chain never reads a saturated pixel's mean; its highest count
    // stands in for the one the file leaves out.
    const std::optional<double> mean =
        saturated ? std::optional<double>(*max) : ParseNumber<double>(fields[2]);
    if (!mean) reader.fail("counts is not a number");
    spectrum.counts.mean[i] = *mean;
    for (std::size_t c = 4; c + 1 < fields.size(); ++c) {
      if (!fields[c].empty() && !ParseNumber<double>(fields[c])) {
        reader.fail(columns[c] + " is not a number");
      }
    }
    if (!IsFlagName(fields.back()))
      reader.fail("unknown flag '" + std::string(fields.back()) + "'");
  }
  if (reader.next()) reader.fail("a line after the last pixel");
  return spectrum;
}

WavelengthTable WavelengthsNm(const std::array<float, 3>& coefficients) {
  Calibration cal;
  cal.CalC1[1] = coefficients[0];
  cal.CalC2[1] = coefficients[1];
  cal.CalC3[1] = coefficients[2];
  WavelengthTable wavelengths{};
  for (int p = 0; p < PixelCount; ++p) {
    wavelengths[static_cast<std::size_t>(p)] = Wavelength(cal, p, 1);
  }
  return wavelengths;
}

std::optional<std::string> SpectrumFileNameRefusal(const std::string& path) {
  const std::string extension = Lowercase(Utf8FromPath(PathFromUtf8(path).extension()));
  if (extension == ".csv" || extension == ".jdx") return std::nullopt;
  return path + ": a spectrum file is .csv or .jdx";
}

void WriteSpectrumFile(const std::string& path, const SpectrumExport& spectrum) {
  if (std::optional<std::string> refusal = SpectrumFileNameRefusal(path)) {
    throw Failure(std::move(*refusal));
  }
  const std::filesystem::path file = PathFromUtf8(path);
  const std::string extension = Lowercase(Utf8FromPath(file.extension()));
  const std::string bytes = extension == ".csv" ? SpectrumCsv(spectrum) : SpectrumJcamp(spectrum);
  // A file marked read-only is refused, as the settings file is: the
  // replacement would otherwise go past its mark.
  std::error_code error;
  const bool exists =
      std::filesystem::symlink_status(file, error).type() != std::filesystem::file_type::not_found;
  if ((exists && !MayReplaceFile(file)) || !ReplaceFileAtomically(file, bytes)) {
    throw IoError("Unable to write to " + path);
  }
}

}  // namespace razezi
