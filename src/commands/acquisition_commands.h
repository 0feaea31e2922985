#pragma once

namespace commands {
// The two acquisition commands of the "Mesure" menu: "~A~cquisition f(t)" makes a new
// graph window that acquires against time inside its first drawing; "~P~oint par
// point" makes a window that measures one point each time its "Mesure" button, Space
// or Enter is pressed, until it is full.

void TimedAcquisitionCommand();
void PointByPointCommand();
// "Acquisition ~r~apide": a new graph window filled by a block the interface samples on
// its own clock, at the interval and number of points of "~T~emps de mesure".
void FastAcquisitionCommand();
// "~D~éclenchement": the trigger of both acquisitions, kept in the settings.
void TriggerCommand();

inline constexpr const char* WindowFullText = "Fenêtre pleine !";

} // namespace commands
