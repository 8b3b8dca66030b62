#include "instrument.h"

#include <stdexcept>

#include "complaint.h"

namespace razezi::sim {

void Instrument::Open(const Settings& settings, Clock::time_point now) {
  Close();
  if (settings.failOpen) {
    throw std::runtime_error("the instrument does not answer (RAZEZI_SIM_FAIL_OPEN=1)");
  }
  if (settings.replayPath.empty()) {
    detector_.emplace(settings.seed, settings.calibration);
  } else {
    replay_.emplace(settings.replayPath);
  }
  script_ = settings.statuses;
  scriptNext_ = 0;
  pixelFault_ = settings.pixelFault;
  delivered_ = 0;
  scanTime_ = kDefaultScanTime;
  scenePath_ = settings.scenePath;
  sceneReading_ = {};
  StartExposure(now);
  if (!sceneReading_.failure.empty()) {
    Close();
    Complain(sceneReading_.failure);
  }
}

void Instrument::Close() {
  detector_.reset();
  replay_.reset();
}

std::int32_t Instrument::SetScanTime(std::int32_t milliseconds, Clock::time_point now) {
  if (!IsOpen() || milliseconds < 1) return kRefused;
  scanTime_ = std::chrono::milliseconds(milliseconds);
  StartExposure(now);
  return 0;
}

std::int32_t Instrument::Accept() const { return IsOpen() ? 0 : kRefused; }

std::int32_t Instrument::ReadScan(std::int32_t channel, const float** data, Clock::time_point now) {
  if (!IsOpen() || channel < 1 || channel > kChannels || data == nullptr) return kError;
  if (scriptNext_ < script_.size()) {
    const ScriptedStatus scripted = script_[scriptNext_++];
    if (scripted.status <= kScanComplete) {
      Deliver(data, now);
      if (scripted.nullData) *data = nullptr;  // a scan was taken, its address lost
    }
    return scripted.status;
  }
  if (now - scanStarted_ < scanTime_) return kScanPending;
  Deliver(data, now);
  return kScanComplete;
}

void Instrument::Deliver(const float** data, Clock::time_point now) {
  // A recording is paced by the scan time like the lamp, whatever time
  // stamps and delay it was recorded with: the program sets the pace.
  if (replay_) {
    replay_->Next(scan_);
    scanStarted_ = now;
  } else {
    const SceneReading exposed = sceneReading_;
    StartExposure(now);
    // Failed rather than shown with another light: a dark or a reference
    // taken of the wrong scene would spoil every measurement made with it.
    if (!exposed.failure.empty()) Complain(exposed.failure);
    detector_->Expose(scanTime_, exposed.scene, scan_);
  }
  ++delivered_;
  if (pixelFault_ && delivered_ % static_cast<std::uint64_t>(pixelFault_->every) == 0) {
    scan_[static_cast<std::size_t>(pixelFault_->pixel)] = pixelFault_->value;
  }
  *data = scan_.data();
}

void Instrument::StartExposure(Clock::time_point now) {
  scanStarted_ = now;
  if (!scenePath_.empty()) sceneReading_ = ReadScene(scenePath_);
}

}  // namespace razezi::sim
