#pragma once
// The update of the BIOS logo from an entry of the logo list (command 32782 "Update").

// Writes entry `index` of the store into the BIOS: refuses an entry that does not fit
// (string 1007) or whose file is no longer a logo (strings 1001 to 1004), copies the file to
// the utility folder as bios.Bmp and runs the five-step pipeline. A negative index (no row
// selected) does nothing.
void UpdateBiosLogo(int index);
