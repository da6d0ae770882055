// The window base: dispatch to handlers, exceptions kept out of the system's frames, and the end of the
// message loop when the main window dies.
#include "windows/ui/WindowBase.h"

#include "foundation/Error.h"
#include "windows/runtime/Application.h"
#include "windows/runtime/MessagePump.h"

#include <gtest/gtest.h>

namespace {

// Counts creations and destructions, keeps the last hot key and command it received, and can be
// made to throw from creation or from a timer, so each test can see what the base dispatches and
// what it does with a throw.
class ProbeWindow : public Windows::WindowBase {
public:
    // Destroying here, in the derived destructor, means this class's OnDestroy override is still
    // the one dispatched when a test leaves the window open.
    ~ProbeWindow() override { destroyWindow(); }

    bool failCreation = false;
    bool throwInTimer = false;
    int created = 0, destroyed = 0;
    int hotKeyID = 0;
    UINT hotKeyModifiers = 0, hotKeyKey = 0;
    UINT command = 0;

    bool create()
    {
        // An empty rectangle and no WS_VISIBLE: the window is never shown.
        RECT none = {0, 0, 0, 0};
        return createEx(0, RegisterWindowClass(0), L"probe", WS_POPUP, none, nullptr, nullptr);
    }

protected:
    int OnCreate(CREATESTRUCTW*) override
    {
        // Counted before the throw, so a refused creation still counts as one.
        ++created;
        if (failCreation)
            throw Tessel::Error(L"creation refused");
        return 0;
    }
    void OnDestroy() override
    {
        ++destroyed;
        Windows::WindowBase::OnDestroy();
    }
    void OnTimer(UINT_PTR timerID) override
    {
        if (throwInTimer)
            throw Tessel::Error(L"timer trouble");
        Windows::WindowBase::OnTimer(timerID);
    }
    void OnHotKey(int id, UINT modifiers, UINT virtualKey) override
    {
        hotKeyID = id;
        hotKeyModifiers = modifiers;
        hotKeyKey = virtualKey;
    }
    bool OnCommand(UINT commandID, UINT, HWND) override
    {
        command = commandID;
        // Only command 100 returns true; the other arguments are ignored.
        return commandID == 100;
    }
};

// Removes a pending WM_QUIT from this thread's queue, so the next check sees only quits posted
// after this one.
bool QuitPosted()
{
    MSG message;
    return PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
}

// Empties the deferred slot each time; "(none)" when nothing was deferred, "(other)" for any
// exception that is not a Tessel::Error.
std::wstring DeferredMessage()
{
    std::exception_ptr deferred = Windows::TakeDeferredException();
    if (!deferred)
        return L"(none)";
    try {
        std::rethrow_exception(deferred);
    } catch (const Tessel::Error& error) {
        return error.message();
    } catch (...) {
        return L"(other)";
    }
}

TEST(WindowBase, DispatchesMessagesToItsHandlers)
{
    ProbeWindow window;
    ASSERT_TRUE(window.create());
    EXPECT_EQ(window.created, 1);
    EXPECT_EQ(Windows::WindowBase::RegisterWindowClass(0), Windows::WindowBase::RegisterWindowClass(0));
    SendMessageW(window.handle(), WM_HOTKEY, 3, MAKELPARAM(MOD_CONTROL, 'Q'));
    EXPECT_EQ(window.hotKeyID, 3);
    EXPECT_EQ(window.hotKeyModifiers, static_cast<UINT>(MOD_CONTROL));
    EXPECT_EQ(window.hotKeyKey, static_cast<UINT>('Q'));
    SendMessageW(window.handle(), WM_COMMAND, 100, 0);
    EXPECT_EQ(window.command, 100u);
    HWND handle = window.handle();
    EXPECT_TRUE(window.destroyWindow());
    EXPECT_EQ(window.destroyed, 1);
    EXPECT_EQ(window.handle(), nullptr);
    EXPECT_FALSE(IsWindow(handle));
    EXPECT_FALSE(QuitPosted()); // no application object: nothing ends
}

TEST(WindowBase, ExceptionsInHandlersAreDeferredToTheMainLoop)
{
    ProbeWindow window;
    ASSERT_TRUE(window.create());
    window.throwInTimer = true;
    // The throw does not leave SendMessageW: the message returns 0 and the exception is kept for
    // the main loop, which the posted quit wakes.
    EXPECT_EQ(SendMessageW(window.handle(), WM_TIMER, 1, 0), 0);
    EXPECT_TRUE(QuitPosted());
    EXPECT_EQ(DeferredMessage(), L"timer trouble");

    ProbeWindow refused;
    refused.failCreation = true;
    // A throw in OnCreate makes createEx fail and leaves no handle behind.
    EXPECT_FALSE(refused.create());
    EXPECT_EQ(refused.handle(), nullptr);
    EXPECT_TRUE(QuitPosted());
    EXPECT_EQ(DeferredMessage(), L"creation refused");
}

TEST(WindowBase, OnlyTheMainWindowsDestructionEndsTheMessageLoop)
{
    Windows::Application application(L"WindowTest");
    ProbeWindow main, other;
    ASSERT_TRUE(main.create());
    ASSERT_TRUE(other.create());
    application.setMainWindow(main.handle());
    // A window that is not the main one dies without posting a quit or changing the main window.
    other.destroyWindow();
    EXPECT_FALSE(QuitPosted());
    EXPECT_EQ(application.mainWindow(), main.handle());
    main.destroyWindow();
    EXPECT_TRUE(QuitPosted());
    EXPECT_EQ(application.mainWindow(), nullptr);
}

} // namespace
