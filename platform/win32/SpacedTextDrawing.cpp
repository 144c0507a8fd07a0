/*
 * Win32 side of the wrapped label and the picture box, each a window subclass on a STATIC. The
 * label's procedure paints the lines that SpacedLines breaks with GDI measurement, and LabelLines
 * gives layout code those same lines outside painting. The picture's procedure copies the bitmap
 * kept in the subclass's reference data. Both skip the background erase, fill their client area
 * while painting, and take their subclass off when the window is destroyed.
 */
#include "platform/win32/SpacedTextDrawing.h"

#include "platform/SpacedTextLines.h"

#include <functional>

namespace platform {
namespace {

std::wstring TextOf(HWND hwnd) {
    const int length = ::GetWindowTextLengthW(hwnd);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    // GetWindowTextW returns the characters copied without the terminator, so the resize drops it;
    // a failed read returns 0 and leaves the text empty.
    text.resize(static_cast<std::size_t>(::GetWindowTextW(hwnd, text.data(), length + 1)));
    return text;
}

HFONT FontOf(HWND hwnd) { return reinterpret_cast<HFONT>(::SendMessageW(hwnd, WM_GETFONT, 0, 0)); }

// The brush and text colours that the label's window gives it, as for any static control.
HBRUSH BackgroundOf(HWND label, HDC context) {
    // The parent may set the context's text colour as it answers, and that colour stays in force
    // unless the label is disabled. A null answer falls back to the button face brush.
    auto brush = reinterpret_cast<HBRUSH>(::SendMessageW(
        ::GetParent(label), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(context), reinterpret_cast<LPARAM>(label)));
    return brush != nullptr ? brush : ::GetSysColorBrush(COLOR_BTNFACE);
}

void PaintLabel(HWND label, HDC context) {
    RECT area{};
    ::GetClientRect(label, &area);
    ::FillRect(context, &area, BackgroundOf(label, context));
    // The label's font goes in before the metrics and the line breaking, so painting measures as
    // LabelLines does; it is taken out again at the end.
    const HGDIOBJ before = ::SelectObject(context, FontOf(label));
    ::SetBkMode(context, TRANSPARENT);
    if (!::IsWindowEnabled(label)) ::SetTextColor(context, ::GetSysColor(COLOR_GRAYTEXT));
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(context, &metrics);
    const int lineHeight = metrics.tmHeight + metrics.tmExternalLeading;
    int top = area.top;
    for (const std::wstring& line : SpacedLines(context, TextOf(label), area.right - area.left)) {
        // A line that starts inside the area is drawn even if its lower part is cut; no later line
        // is drawn.
        if (top >= area.bottom) break;
        RECT lineArea{area.left, top, area.right, top + lineHeight};
        ::DrawTextW(context, line.c_str(), static_cast<int>(line.size()), &lineArea,
                    DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
        top += lineHeight;
    }
    ::SelectObject(context, before);
}

LRESULT CALLBACK LabelProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    switch (message) {
    // Nonzero tells the system the background is done, since the paint fills the whole client
    // area.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        PAINTSTRUCT paint{};
        HDC context = ::BeginPaint(hwnd, &paint);
        PaintLabel(hwnd, context);
        ::EndPaint(hwnd, &paint);
        return 0;
    }
    case WM_PRINTCLIENT: PaintLabel(hwnd, reinterpret_cast<HDC>(wParam)); return 0;
    case WM_SETTEXT: {
        // The default procedure stores the new text first. The whole label is then redrawn, since
        // a new text can move every line break; there is no erase, because painting fills the
        // background.
        const LRESULT result = ::DefSubclassProc(hwnd, message, wParam, lParam);
        ::InvalidateRect(hwnd, nullptr, FALSE);
        return result;
    }
    // The subclass comes off on the window's last message, and the message still goes on to the
    // default procedure.
    case WM_NCDESTROY: ::RemoveWindowSubclass(hwnd, LabelProcedure, 0); break;
    default: break;
    }
    return ::DefSubclassProc(hwnd, message, wParam, lParam);
}

// Fills the area with the button face, then copies the bitmap at its natural size from the
// top-left corner, clipped to the client size.
void PaintPicture(HWND image, HDC context, HBITMAP picture) {
    RECT area{};
    ::GetClientRect(image, &area);
    ::FillRect(context, &area, ::GetSysColorBrush(COLOR_BTNFACE));
    HDC source = ::CreateCompatibleDC(context);
    const HGDIOBJ before = ::SelectObject(source, picture);
    ::BitBlt(context, 0, 0, area.right, area.bottom, source, 0, 0, SRCCOPY);
    ::SelectObject(source, before);
    ::DeleteDC(source);
}

LRESULT CALLBACK PictureProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    const auto picture = reinterpret_cast<HBITMAP>(data);
    switch (message) {
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        PAINTSTRUCT paint{};
        HDC context = ::BeginPaint(hwnd, &paint);
        PaintPicture(hwnd, context, picture);
        ::EndPaint(hwnd, &paint);
        return 0;
    }
    case WM_PRINTCLIENT: PaintPicture(hwnd, reinterpret_cast<HDC>(wParam), picture); return 0;
    case WM_NCDESTROY: ::RemoveWindowSubclass(hwnd, PictureProcedure, 0); break;
    default: break;
    }
    return ::DefSubclassProc(hwnd, message, wParam, lParam);
}

} // namespace

std::vector<std::wstring> SpacedLines(HDC context, const std::wstring& text, int width) {
    const std::function<int(const std::wstring&)> measure = [context](const std::wstring& line) {
        SIZE size{};
        ::GetTextExtentPoint32W(context, line.c_str(), static_cast<int>(line.size()), &size);
        return static_cast<int>(size.cx);
    };
    return BreakSpacedText(text, width, measure);
}

std::vector<std::wstring> LabelLines(HWND label) {
    RECT area{};
    ::GetClientRect(label, &area);
    // A context of the label's own with its font and the same client width as PaintLabel, so these
    // lines match the lines it draws.
    HDC context = ::GetDC(label);
    const HGDIOBJ before = ::SelectObject(context, FontOf(label));
    std::vector<std::wstring> lines = SpacedLines(context, TextOf(label), area.right - area.left);
    ::SelectObject(context, before);
    ::ReleaseDC(label, context);
    return lines;
}

void MakeSpacedTextLabel(HWND label) { ::SetWindowSubclass(label, LabelProcedure, 0, 0); }

void MakePictureBox(HWND image, HBITMAP picture) {
    ::SetWindowSubclass(image, PictureProcedure, 0, reinterpret_cast<DWORD_PTR>(picture));
}

} // namespace platform
