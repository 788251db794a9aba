#pragma once
// The window manager's close button on a window that a modal window blocks (the main window
// while an update window is shown modally). Qt drops that request, since a blocked window takes
// no input, so the user's click would do nothing and say nothing. While an object of this class
// lives, such a request reaches `richiesta` instead, from the event loop, with the window whose
// button was pressed; the program answers it as it answers any request to close (X11 only;
// elsewhere the object does nothing).
#include <functional>
#include <memory>

class QWidget;

namespace kv {

class ChiusuraSottoModale {
public:
    explicit ChiusuraSottoModale(std::function<void(QWidget*)> richiesta);
    ~ChiusuraSottoModale();
    ChiusuraSottoModale(const ChiusuraSottoModale&) = delete;
    ChiusuraSottoModale& operator=(const ChiusuraSottoModale&) = delete;

private:
    class Filtro;
    std::unique_ptr<Filtro> filtro_;
};

} // namespace kv
