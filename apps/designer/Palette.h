// The component palette as the host shows it: the registered pages with their classes, in
// registration order, and a picture of it drawn from the classes' 24x24 palette bitmaps.
#pragma once

#include <iosfwd>
#include <string>

#include "apps/designer/Png.h"

// "package: DESCRIPTION", then per page "page NAME" and a line per class: its position, its
// name and its bitmap ("TZAMIWSECURITYDLG 24x24", or "no bitmap").
void PrintPalette(std::ostream& out);

// The palette as a picture: a tab per page, a button per class showing its bitmap (the
// bitmap's bottom-left colour shows the button's face, as the IDE draws it). A class without
// a bitmap gets an empty button.
TRgbImage DrawPalette();

// DrawPalette written as a PNG file at path.
void WritePalettePng(const std::string& path);
