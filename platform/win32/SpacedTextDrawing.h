#pragma once

#include "platform/win32/Win32Headers.h"

#include <string>
#include <vector>

namespace platform {

// The lines of `text` as BreakSpacedText breaks them at `width` pixels in the font selected into
// `context`.
std::vector<std::wstring> SpacedLines(HDC context, const std::wstring& text, int width);

// The lines that a wrapping label shows of its text, in its font and at its width.
std::vector<std::wstring> LabelLines(HWND label);

// Makes `label`, a STATIC, a label of fixed size whose text wraps by SpacedLines, drawn line by
// line with DrawTextW. The system's own word wrap lets spaces hang past the end of a line
// instead, which would run the sentences together.
void MakeSpacedTextLabel(HWND label);

// Makes `image`, a STATIC, show `picture` unscaled from its corner; the caller keeps the picture.
void MakePictureBox(HWND image, HBITMAP picture);

} // namespace platform
