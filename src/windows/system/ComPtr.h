// Owners of COM resources: an interface pointer that is released, a BSTR that is freed and a VARIANT
// that is cleared when its owner goes, on every path.
#pragma once

#include <windows.h>
#include <new>
#include <oleauto.h>
#include <string>
#include <unknwn.h>
#include <utility>

namespace Windows {

// Holds one reference to an interface of type T.
template <typename T> class ComPtr {
public:
    ComPtr() noexcept = default;
    // Takes over a reference the caller already owns.
    explicit ComPtr(T* pointer) noexcept : _pointer(pointer) {}
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ComPtr(ComPtr&& other) noexcept : _pointer(other.detach()) {}
    ComPtr& operator=(ComPtr&& other) noexcept
    {
        if (this != &other)
            reset(other.detach());
        return *this;
    }
    ~ComPtr() { reset(); }

    T* get() const noexcept { return _pointer; }
    T* operator->() const noexcept { return _pointer; }
    explicit operator bool() const noexcept { return _pointer != nullptr; }

    // Gives up the reference without releasing it.
    T* detach() noexcept { return std::exchange(_pointer, nullptr); }
    void reset(T* pointer = nullptr) noexcept
    {
        T* old = std::exchange(_pointer, pointer);
        if (old)
            old->Release();
    }
    // For calls that return an interface through an out parameter; the current one is released first.
    T** put() noexcept
    {
        reset();
        return &_pointer;
    }
    // The same for calls typed void** (QueryInterface, CoCreateInstance).
    void** putVoid() noexcept { return reinterpret_cast<void**>(put()); }

private:
    T* _pointer = nullptr;
};

// A BSTR made from a wide string and freed with its owner.
class BString {
public:
    BString() noexcept = default;
    explicit BString(const std::wstring& text) : _value(Allocate(text)) {}
    BString(const BString&) = delete;
    BString& operator=(const BString&) = delete;
    ~BString() { SysFreeString(_value); }

    BSTR get() const noexcept { return _value; }
    BSTR* put() noexcept
    {
        SysFreeString(std::exchange(_value, nullptr));
        return &_value;
    }
    std::wstring str() const { return _value ? std::wstring(_value, SysStringLen(_value)) : std::wstring(); }

    static BSTR Allocate(const std::wstring& text)
    {
        BSTR value = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        if (!value)
            throw std::bad_alloc();
        return value;
    }

private:
    BSTR _value = nullptr;
};

// A VARIANT that starts empty (VT_EMPTY) and is cleared with its owner.
class Variant {
public:
    Variant() noexcept { VariantInit(&_value); }
    explicit Variant(const std::wstring& text) : Variant()
    {
        _value.bstrVal = BString::Allocate(text);
        _value.vt = VT_BSTR;
    }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    ~Variant() { VariantClear(&_value); }

    // Passed by value to methods that take a VARIANT: the callee does not own it.
    const VARIANT& get() const noexcept { return _value; }

private:
    VARIANT _value;
};

} // namespace Windows
