#pragma once

#include "platform/Controls.h"
#include "platform/WindowDesign.h"

#include <QPixmap>
#include <QWidget>

#include <map>
#include <memory>
#include <string>

namespace platform {

// A window built with Qt widgets from its design: the widget of each control carries the design's
// name as its object name, its tag in the property "Tag" and its place in the tab order in the
// property "TabIndex".
class QtWindow final : public QWidget, public Window {
    Q_OBJECT
public:
    explicit QtWindow(const WindowDesign& design);
    ~QtWindow() override;

    Control& ControlNamed(std::string_view name) override;
    WindowHandle Handle() override;
    void Show() override;
    bool Shown() const override;
    void BringToFront() override;
    void Close() override;
    void OnClose(std::function<void()> handler) override;
    void WhenCloseAsked(std::function<bool()> mayClose) override;
    void SetMousePointer(MousePointer pointer) override;
    void SetClientSize(int widthTwips, int heightTwips) override;
    void PaintNow() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void CreateControls(std::span<const ControlRow> rows);

    WindowPlacement placement_;
    bool placed_ = false;
    QPixmap picture_;
    std::function<void()> closeHandler_;
    std::function<bool()> mayClose_;
    std::map<std::string, std::unique_ptr<Control>, std::less<>> controls_;
};

// The pictures that the designs name, as the program's Qt resources hold them.
QString PicturePath(const std::string& name);

} // namespace platform
