#pragma once
// The status window "Actuellement": the current readings of the channels, refreshed
// by a timer event every StatusRefreshTicks, nothing while shrunk to its icon.

#include "acquisition/outcome.h"

namespace toolkit {
struct WindowRecord;
}

namespace shell {

inline constexpr int StatusRefreshTicks = 40; // about 2.2 s

// Opens the window at (420, 1)-(620, 22) and starts its timer event.
toolkit::WindowRecord* OpenStatusWindow();
toolkit::WindowRecord* StatusWindow();
// At most 101 readings or 0.5 s of each channel, averaged, calibrated and written in
// the window; returns 1.
int RefreshStatus(toolkit::WindowRecord* status);
// Refreshes the program's status window (the acquisition calls it after each point).
void RefreshStatusWindow();
// What the acquisition tells after each point: RefreshStatusWindow.
class StatusWindowRefresh final : public acquisition::AcquisitionObserver {
  public:
    void PointAcquired() const override { RefreshStatusWindow(); }
};
extern const StatusWindowRefresh StatusRefresh;

// What the last refresh read: the number of samples (0 when it showed the point an
// acquisition had just measured) and the raw averages.
struct StatusReading {
    int Samples = 0;
    long double MainAverage = 0;
    long double AuxAverage = 0;
};
const StatusReading& LastStatusReading();

} // namespace shell
