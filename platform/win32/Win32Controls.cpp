#include "platform/win32/Win32Controls.h"

#include "platform/windows/WideText.h"

#include <algorithm>

namespace platform {
namespace {

constexpr int kListMargin = 6;

// Widths of texts in a control's font.
class TextMeasure {
public:
    explicit TextMeasure(HWND control)
        : control_(control), context_(::GetDC(control)),
          before_(::SelectObject(context_, reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)))) {}
    ~TextMeasure() {
        ::SelectObject(context_, before_);
        ::ReleaseDC(control_, context_);
    }
    TextMeasure(const TextMeasure&) = delete;
    TextMeasure& operator=(const TextMeasure&) = delete;

    int Width(const std::wstring& text) const {
        SIZE size{};
        ::GetTextExtentPoint32W(context_, text.c_str(), static_cast<int>(text.size()), &size);
        return static_cast<int>(size.cx);
    }

    int LineHeight() const {
        TEXTMETRICW metrics{};
        ::GetTextMetricsW(context_, &metrics);
        return static_cast<int>(metrics.tmHeight);
    }

private:
    HWND control_;
    HDC context_;
    HGDIOBJ before_;
};

std::wstring WideTextOf(HWND hwnd) {
    const int length = ::GetWindowTextLengthW(hwnd);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(hwnd, text.data(), length + 1)));
    return text;
}

std::string TextOf(HWND hwnd) { return ToUtf8(WideTextOf(hwnd)); }

void SetTextOf(HWND hwnd, const std::string& text) { ::SetWindowTextW(hwnd, ToUtf16Text(text).c_str()); }

// What every control does, over the system's window that shows it.
template <typename Interface>
class Win32Control : public Interface, public Win32CommandTarget {
public:
    Win32Control(const ControlRow& row, HWND hwnd) : hwnd_(hwnd), tag_(row.tag) {}

    // The control's own state: a shown control inside a hidden frame is shown, yet not seen.
    bool Shown() const override { return (::GetWindowLongPtrW(hwnd_, GWL_STYLE) & WS_VISIBLE) != 0; }
    void SetShown(bool shown) override { ::ShowWindow(hwnd_, shown ? SW_SHOWNA : SW_HIDE); }
    bool Enabled() const override { return ::IsWindowEnabled(hwnd_) != FALSE; }
    void SetEnabled(bool enabled) override { ::EnableWindow(hwnd_, enabled ? TRUE : FALSE); }
    bool HasFocus() const override { return ::GetFocus() == hwnd_; }
    void SetFocus() override { ::SetFocus(hwnd_); }
    std::string Tag() const override { return tag_; }
    void Command(int) override {}

protected:
    // The handler may replace itself while it runs; the running one stays alive until it returns.
    static void Run(const std::function<void()>& handler) {
        if (const std::function<void()> running = handler) running();
    }

    HWND hwnd_;

private:
    std::string tag_;
};

class Win32PlainControl final : public Win32Control<Control> {
public:
    using Win32Control::Win32Control;
};

class Win32TextBox final : public Win32Control<TextBox> {
public:
    using Win32Control::Win32Control;
    std::string Text() const override { return TextOf(hwnd_); }
    void SetText(const std::string& text) override { SetTextOf(hwnd_, text); }
};

class Win32ListBox final : public Win32Control<ListBox> {
public:
    using Win32Control::Win32Control;
    void Clear() override {
        ::SendMessageW(hwnd_, LB_RESETCONTENT, 0, 0);
        ::SendMessageW(hwnd_, LB_SETHORIZONTALEXTENT, 0, 0);
    }
    void Add(std::span<const std::string> entries) override {
        ::SendMessageW(hwnd_, WM_SETREDRAW, FALSE, 0);
        // The widest entry so far is what the scroll bar reaches already.
        int widest = std::max(0, static_cast<int>(::SendMessageW(hwnd_, LB_GETHORIZONTALEXTENT, 0, 0)) - kListMargin);
        {
            const TextMeasure measure(hwnd_);
            for (const std::string& entry : entries) {
                const std::wstring text = ToUtf16Text(entry);
                ::SendMessageW(hwnd_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
                widest = std::max(widest, measure.Width(text));
            }
        }
        // A path longer than the box is scrolled to, as the list's scroll bar shows.
        ::SendMessageW(hwnd_, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(widest + kListMargin), 0);
        ::SendMessageW(hwnd_, WM_SETREDRAW, TRUE, 0);
        ::InvalidateRect(hwnd_, nullptr, TRUE);
    }
};

class Win32CheckBox final : public Win32Control<CheckBox> {
public:
    using Win32Control::Win32Control;
    CheckValue Value() const override {
        switch (::SendMessageW(hwnd_, BM_GETCHECK, 0, 0)) {
        case BST_CHECKED: return CheckValue::Checked;
        case BST_INDETERMINATE: return CheckValue::Grayed;
        default: return CheckValue::Unchecked;
        }
    }
    void SetValue(CheckValue value) override {
        if (value == Value()) return;
        const WPARAM state = value == CheckValue::Checked  ? BST_CHECKED
                             : value == CheckValue::Grayed ? BST_INDETERMINATE
                                                           : BST_UNCHECKED;
        ::SendMessageW(hwnd_, BM_SETCHECK, state, 0);
        Run(click_);
    }
    void OnClick(std::function<void()> handler) override { click_ = std::move(handler); }
    // The box is a plain three-state box, which the system does not change by itself: a click
    // changes it by ValueAfterClick, never to grayed.
    void Command(int code) override {
        if (code == BN_CLICKED && Usable(hwnd_)) SetValue(ValueAfterClick(Value()));
    }

private:
    std::function<void()> click_;
};

class Win32Button final : public Win32Control<Button> {
public:
    using Win32Control::Win32Control;
    void OnClick(std::function<void()> handler) override { click_ = std::move(handler); }
    void Command(int code) override {
        // A click sent to a control that the user cannot reach (BM_CLICK) is no click.
        if (code == BN_CLICKED && Usable(hwnd_)) Run(click_);
    }

private:
    std::function<void()> click_;
};

class Win32Frame final : public Win32Control<Frame> {
public:
    using Win32Control::Win32Control;
    std::string Caption() const override { return TextOf(hwnd_); }
    void SetCaption(const std::string& caption) override { SetTextOf(hwnd_, caption); }
};

class Win32Label final : public Win32Control<Label> {
public:
    Win32Label(const ControlRow& row, HWND hwnd, bool sizedToText)
        : Win32Control(row, hwnd), sizedToText_(sizedToText) {}
    std::string Text() const override { return TextOf(hwnd_); }
    void SetText(const std::string& text) override {
        SetTextOf(hwnd_, text);
        if (sizedToText_) SizeLabelToText(hwnd_);
        ::InvalidateRect(hwnd_, nullptr, TRUE);
    }

private:
    bool sizedToText_;
};

DWORD StyleOf(const ControlRow& row) {
    const DWORD common = WS_CHILD | WS_CLIPSIBLINGS | (row.visible ? WS_VISIBLE : 0) | (row.enabled ? 0 : WS_DISABLED);
    const DWORD tabStop = TakesFocus(row.kind) ? WS_TABSTOP : 0;
    switch (row.kind) {
    case ControlKind::CheckBox: return common | tabStop | BS_3STATE;
    case ControlKind::Button: return common | tabStop | BS_PUSHBUTTON | BS_MULTILINE;
    case ControlKind::Frame: return common | WS_CLIPCHILDREN | BS_GROUPBOX;
    case ControlKind::Panel: return common | WS_CLIPCHILDREN;
    case ControlKind::ListBox: return common | tabStop | WS_VSCROLL | WS_HSCROLL | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY;
    case ControlKind::TextBox: return common | tabStop | ES_AUTOHSCROLL;
    case ControlKind::Label: return common | SS_LEFT | SS_NOPREFIX;
    case ControlKind::AutoSizeLabel: return common | SS_LEFT | SS_NOPREFIX;
    case ControlKind::Image: return common;
    }
    return common;
}

const wchar_t* ClassOf(ControlKind kind) {
    switch (kind) {
    case ControlKind::CheckBox:
    case ControlKind::Button:
    case ControlKind::Frame: return WC_BUTTONW;
    case ControlKind::Panel: return kPanelClass;
    case ControlKind::ListBox: return WC_LISTBOXW;
    case ControlKind::TextBox: return WC_EDITW;
    case ControlKind::Label:
    case ControlKind::AutoSizeLabel:
    case ControlKind::Image: return WC_STATICW;
    }
    return WC_STATICW;
}

} // namespace

HWND CreateStandardControl(const ControlRow& row, HWND container, int id) {
    const bool sunken = row.kind == ControlKind::ListBox || row.kind == ControlKind::TextBox;
    const std::wstring text = ToUtf16Text(row.text);
    return ::CreateWindowExW(
        WS_EX_NOPARENTNOTIFY | (sunken ? WS_EX_CLIENTEDGE : 0) |
            (row.kind == ControlKind::Frame || row.kind == ControlKind::Panel ? WS_EX_CONTROLPARENT : 0),
        ClassOf(row.kind), text.c_str(), StyleOf(row), 0, 0, 0, 0, container,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr), nullptr);
}

std::unique_ptr<Control> AdaptControl(const ControlRow& row, HWND hwnd) {
    switch (row.kind) {
    case ControlKind::CheckBox: {
        ::SendMessageW(hwnd, BM_SETCHECK,
                       row.value == CheckValue::Checked  ? BST_CHECKED
                       : row.value == CheckValue::Grayed ? BST_INDETERMINATE
                                                         : BST_UNCHECKED,
                       0);
        return std::make_unique<Win32CheckBox>(row, hwnd);
    }
    case ControlKind::Button: return std::make_unique<Win32Button>(row, hwnd);
    case ControlKind::Frame: return std::make_unique<Win32Frame>(row, hwnd);
    case ControlKind::ListBox: return std::make_unique<Win32ListBox>(row, hwnd);
    case ControlKind::TextBox: return std::make_unique<Win32TextBox>(row, hwnd);
    case ControlKind::Label: return std::make_unique<Win32Label>(row, hwnd, false);
    case ControlKind::AutoSizeLabel: return std::make_unique<Win32Label>(row, hwnd, true);
    case ControlKind::Panel:
    case ControlKind::Image: break;
    }
    return std::make_unique<Win32PlainControl>(row, hwnd);
}

bool Usable(HWND control) {
    const HWND window = ::GetAncestor(control, GA_ROOT);
    for (HWND at = control; at != nullptr && at != window; at = ::GetParent(at))
        if ((::GetWindowLongPtrW(at, GWL_STYLE) & WS_VISIBLE) == 0 || !::IsWindowEnabled(at)) return false;
    return true;
}

namespace {

// The size of the control's text on one line in its font, and the height of a line.
SIZE OneLineTextExtent(HWND control) {
    const TextMeasure measure(control);
    return {measure.Width(WideTextOf(control)), measure.LineHeight()};
}

} // namespace

void FitListScrollToEntries(HWND list) {
    int widest = 0;
    const TextMeasure measure(list);
    const LRESULT count = ::SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        const LRESULT length = ::SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
        if (length < 0) continue;
        std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
        text.resize(static_cast<std::size_t>(std::max<LRESULT>(
            0, ::SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data())))));
        widest = std::max(widest, measure.Width(text));
    }
    ::SendMessageW(list, LB_SETHORIZONTALEXTENT, count > 0 ? static_cast<WPARAM>(widest + kListMargin) : 0, 0);
}

void SizeLabelToText(HWND label) {
    const SIZE size = OneLineTextExtent(label);
    ::SetWindowPos(label, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void WrapButtonTextWhereItMustWrap(HWND button) {
    // The system's margins inside a button differ between versions (and wine's are wider); a
    // caption that fits the face on one line stays on one line, rather than wrap into a second
    // line that the button's height cuts off.
    RECT face{};
    ::GetClientRect(button, &face);
    const int margins = 2 * ::GetSystemMetrics(SM_CXEDGE);
    const bool fits = OneLineTextExtent(button).cx <= face.right - face.left - margins;
    const LONG_PTR style = ::GetWindowLongPtrW(button, GWL_STYLE);
    const LONG_PTR wanted = fits ? style & ~static_cast<LONG_PTR>(BS_MULTILINE) : style | BS_MULTILINE;
    if (wanted == style) return;
    ::SetWindowLongPtrW(button, GWL_STYLE, wanted);
    ::InvalidateRect(button, nullptr, TRUE);
}

LRESULT DrawPushButtonCaption(const NMCUSTOMDRAW& draw) {
    if (draw.dwDrawStage != CDDS_PREPAINT) return CDRF_DODEFAULT;
    const HWND button = draw.hdr.hwndFrom;
    // Where the system puts its focus rectangle: a pixel inside the face's edges, which is also
    // the content margin of the themes' push buttons. The system lays the caption out over that
    // whole rectangle, so one nearly as wide as the face ran under its dots.
    const int edge = ::GetSystemMetrics(SM_CXEDGE) + 1;
    RECT focus = draw.rc;
    ::InflateRect(&focus, -edge, -edge);
    RECT room = focus;
    ::InflateRect(&room, -2, -2);
    const std::wstring caption = WideTextOf(button);
    const int saved = ::SaveDC(draw.hdc);
    ::SelectObject(draw.hdc, reinterpret_cast<HFONT>(::SendMessageW(button, WM_GETFONT, 0, 0)));
    ::SetBkMode(draw.hdc, TRANSPARENT);
    ::SetTextColor(draw.hdc, ::GetSysColor((draw.uItemState & CDIS_DISABLED) != 0 ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
    const bool wraps = (::GetWindowLongPtrW(button, GWL_STYLE) & BS_MULTILINE) != 0;
    UINT format = wraps ? DT_WORDBREAK : DT_SINGLELINE;
    RECT needed = room;
    ::DrawTextW(draw.hdc, caption.c_str(), static_cast<int>(caption.size()), &needed, format | DT_CALCRECT);
    // Wine draws its Tahoma at small sizes from the font's bitmaps, narrower than the widths it
    // measures: a caption measured wider than the room still fits it, from its left end.
    format |= needed.right - needed.left > room.right - room.left ? DT_LEFT : DT_CENTER;
    RECT text = room;
    text.top += std::max(0L, (room.bottom - room.top - (needed.bottom - needed.top)) / 2);
    ::IntersectClipRect(draw.hdc, room.left, room.top, room.right, room.bottom);
    ::DrawTextW(draw.hdc, caption.c_str(), static_cast<int>(caption.size()), &text, format);
    ::RestoreDC(draw.hdc, saved);
    const bool focusHidden = (::SendMessageW(button, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS) != 0;
    if ((draw.uItemState & CDIS_FOCUS) != 0 && !focusHidden) ::DrawFocusRect(draw.hdc, &focus);
    return CDRF_SKIPDEFAULT;
}

} // namespace platform
