#pragma once
// What assistive technology (a screen reader, through AT-SPI) is told of the
// window framework's own controls, whose roles Qt cannot tell from their
// classes: the main window is a frame named by its caption, a panel has the
// role its form gives it and its caption as its name (the status strip: a
// status bar named by the status text), and the information dialog is an
// alert named by its caption.

// Installs these descriptions for every window of the program; once, after
// the Qt application object exists.
void InstallAccessibleControls();
