#pragma once

// The check both windows' screen tests make of an exported absorbance of the
// virtual instrument's absorber: the mean of the five pixels nearest each
// band's peak within 0.01 + 2 % of the absorber's formula, and no flag
// between 420 and 900 nm.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "sim/absorber.h"

namespace razezi::e2e {

// The rows of an exported spectrum as column name to text, its `# ` lines
// left out as pandas.read_csv(f, comment='#') leaves them.
inline std::vector<std::map<std::string, std::string>> SpectrumRows(
    const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> columns;
  std::vector<std::map<std::string, std::string>> rows;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("#")) continue;
    std::vector<std::string> fields;
    std::stringstream split(line);
    for (std::string field; std::getline(split, field, ',');) fields.push_back(field);
    if (line.ends_with(",")) fields.emplace_back();
    if (columns.empty()) {
      columns = fields;
      continue;
    }
    std::map<std::string, std::string> row;
    for (std::size_t i = 0; i < columns.size() && i < fields.size(); ++i)
      row[columns[i]] = fields[i];
    rows.push_back(std::move(row));
  }
  return rows;
}

struct BandReading {
  double peakNm = 0;
  double measured = 0;  // the mean of the five pixels nearest the peak
  double expected = 0;  // the formula's absorbance there
  bool within() const { return std::fabs(measured - expected) <= 0.01 + 0.02 * expected; }
};

// Each band of the absorber as the exported file reads at its peak.
inline std::vector<BandReading> ReadBands(
    const std::vector<std::map<std::string, std::string>>& rows) {
  std::vector<BandReading> bands;
  for (const sim::AbsorberBand& band : sim::kAbsorberBands) {
    std::vector<std::pair<double, double>> nearest;  // distance, absorbance
    for (const auto& row : rows) {
      const auto value = row.find("absorbance");
      if (value == row.end() || value->second.empty()) continue;
      nearest.emplace_back(std::fabs(std::stod(row.at("wavelength_nm")) - band.peakNm),
                           std::stod(value->second));
    }
    BandReading reading{band.peakNm, 0, sim::AbsorberAbsorbance(band.peakNm)};
    if (nearest.size() >= 5) {
      std::partial_sort(nearest.begin(), nearest.begin() + 5, nearest.end());
      for (int i = 0; i < 5; ++i)
        reading.measured += nearest[static_cast<std::size_t>(i)].second / 5;
    }
    bands.push_back(reading);
  }
  return bands;
}

// The wavelengths between 420 and 900 nm whose pixel carries a flag.
inline std::vector<std::string> FlaggedInRange(
    const std::vector<std::map<std::string, std::string>>& rows) {
  std::vector<std::string> flagged;
  for (const auto& row : rows) {
    const double nm = std::stod(row.at("wavelength_nm"));
    if (nm >= 420 && nm <= 900 && !row.at("flag").empty()) {
      flagged.push_back(row.at("wavelength_nm") + " nm " + row.at("flag"));
    }
  }
  return flagged;
}

}  // namespace razezi::e2e
