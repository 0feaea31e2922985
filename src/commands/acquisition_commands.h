#pragma once
// The two acquisition commands of the "Mesure" menu: "~A~cquisition f(t)" makes a new
// graph window that acquires against time inside its first drawing; "~P~oint par
// point" makes a window that measures one point each time its "Mesure" button, Space
// or Enter is pressed, until it is full.

// Registers both commands and installs the acquisition procedures of the graph windows.
void RegisterAcquisitionCommands();

void TimedAcquisitionCommand();
void PointByPointCommand();

inline constexpr const char* WindowFullText = "Fenêtre pleine !";
