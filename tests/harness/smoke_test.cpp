// Checks that the toolchain, the static libraries and the Wine test runner work together.
#include <windows.h>

#include <expat.h>
#include <gtest/gtest.h>
#include <sigc++/sigc++.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>

namespace {

using ElementSignal = sigc::signal<void(const std::string&)>;

// Freeing through the unique_ptr means the parser is released on every exit, including an ASSERT
// that returns early from the test.
struct ParserDeleter {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};
using ParserPtr = std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserDeleter>;

TEST(Smoke, ExpatElementsReachASigcSignal) {
    ElementSignal elementSignal;
    std::string seen;
    elementSignal.connect([&seen](const std::string& name) { seen += name; });

    // With a null encoding, expat takes the encoding from the document itself; creation can fail
    // and return null, which the next line checks.
    ParserPtr parser(XML_ParserCreate(nullptr));
    ASSERT_TRUE(parser);
    XML_SetUserData(parser.get(), &elementSignal);
    // The lambda captures nothing, so it converts to the plain function pointer expat needs; it
    // reaches the signal through the user data set above.
    XML_SetStartElementHandler(parser.get(), [](void* data, const XML_Char* name, const XML_Char**) {
        static_cast<ElementSignal*>(data)->emit(name);
    });
    const std::string document = "<a/>";
    // XML_TRUE marks this buffer as the last one, so the parser also checks that the document is
    // complete.
    ASSERT_EQ(XML_Parse(parser.get(), document.data(), static_cast<int>(document.size()), XML_TRUE),
              XML_STATUS_OK);
    // The empty-element tag fires exactly one start callback, so the slot appends "a" once.
    EXPECT_EQ(seen, "a");
}

// Ten levels of ten references each would expand to 10^10 characters: expat must stop it.
TEST(Smoke, ExpatStopsEntityExpansionBombs) {
    std::string document = "<!DOCTYPE r [<!ENTITY e0 \"xxxxxxxxxx\">";
    for (int level = 1; level < 10; ++level) {
        document += "<!ENTITY e" + std::to_string(level) + " \"";
        for (int i = 0; i < 10; ++i)
            document += "&e" + std::to_string(level - 1) + ";";
        document += "\">";
    }
    document += "]><r>&e9;</r>";

    ParserPtr parser(XML_ParserCreate(nullptr));
    ASSERT_TRUE(parser);
    EXPECT_EQ(XML_Parse(parser.get(), document.data(), static_cast<int>(document.size()), XML_TRUE),
              XML_STATUS_ERROR);
    // Checking the error code means that a failure from another cause, such as a syntax slip in
    // the built document, does not pass the test.
    EXPECT_EQ(XML_GetErrorCode(parser.get()), XML_ERROR_AMPLIFICATION_LIMIT_BREACH);
}

TEST(Smoke, StdThreadRuns) {
    std::atomic<bool> ran{false};
    std::thread worker([&ran] { ran = true; });
    // join orders the worker's write before the check, so ran cannot be read too early.
    worker.join();
    EXPECT_TRUE(ran);
}

// DestroyWindow has to run before UnregisterClassW, which fails while any window of the class is
// still alive; the reset near the end does this.
struct WindowDeleter {
    void operator()(HWND window) const { DestroyWindow(window); }
};
using WindowPtr = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDeleter>;

// Needs an X display under Wine: registered with the `gui` label.
TEST(SmokeGui, CreatesAWindow) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"VantrelSmokeWindow";
    ASSERT_NE(RegisterClassW(&windowClass), 0) << GetLastError();

    WindowPtr window(CreateWindowExW(0, windowClass.lpszClassName, L"Vantrel smoke", WS_OVERLAPPEDWINDOW,
                                     CW_USEDEFAULT, CW_USEDEFAULT, 320, 200, nullptr, nullptr, instance,
                                     nullptr));
    ASSERT_TRUE(window) << "CreateWindowExW failed: " << GetLastError();
    ShowWindow(window.get(), SW_SHOW);
    MSG message;
    // Drains, without blocking, the messages that creating and showing the window queued, so the
    // window has settled before its state is read.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);

    wchar_t title[64] = {};
    GetWindowTextW(window.get(), title, 64);
    EXPECT_STREQ(title, L"Vantrel smoke");
    EXPECT_TRUE(IsWindowVisible(window.get()));
    window.reset();
    EXPECT_TRUE(UnregisterClassW(windowClass.lpszClassName, instance));
}

} // namespace
