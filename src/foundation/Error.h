// The one exception family of the program: every failure travels as a Tessel::Error whose message is
// written for the user.
#pragma once

#include <cstdint>
#include <string>

namespace Tessel {

class Object {
public:
    virtual ~Object() = default;
    virtual void assertValid() const {}
    virtual void describe(std::string& out) const;
    virtual std::string describe() const;

protected:
    // Class name used by describe(); every class that wants a readable description overrides it.
    virtual const char* className() const { return "Tessel::Object"; }
};

class Error : public Object {
public:
    explicit Error(const wchar_t* message, bool fatal = false, int32_t code = 0, int32_t auxCode = 0);
    explicit Error(std::wstring message, bool fatal = false, int32_t code = 0, int32_t auxCode = 0);

    const std::wstring& message() const { return _message; }
    bool fatal() const { return _fatal; }
    int32_t code() const { return _code; }
    int32_t auxCode() const { return _auxCode; }

    virtual void clear();
    // Writes "%s{%d, %sfatal} [%s]\n" to the trace.
    virtual void dump(const wchar_t* prefix) const;

protected:
    const char* className() const override { return "Tessel::Error"; }

private:
    std::wstring _message;
    bool _fatal;
    int32_t _code;
    int32_t _auxCode;
};

class TimeoutError : public Error {
public:
    using Error::Error;
    explicit TimeoutError(const Error& other) : Error(other) {}

protected:
    const char* className() const override { return "Tessel::TimeoutError"; }
};

class InterruptedError : public Error {
public:
    using Error::Error;
    explicit InterruptedError(const Error& other) : Error(other) {}

protected:
    const char* className() const override { return "Tessel::InterruptedError"; }
};

} // namespace Tessel
