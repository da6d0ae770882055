// Connections to the Service Control Manager of a computer and owned handles of services.
#pragma once

#include <windows.h>
#include <map>
#include <string>

namespace Windows {

// True when the handle is not NULL.
bool isValidHandle(SC_HANDLE handle);
// Throws "The handle is invalid" (after a check report) when the handle is NULL.
void RequireValidHandle(SC_HANDLE handle);

// An owned service handle; closed when the object goes.
class ServiceHandle {
public:
    explicit ServiceHandle(SC_HANDLE handle = nullptr) : _handle(handle) {}
    ServiceHandle(const ServiceHandle&) = delete;
    ServiceHandle& operator=(const ServiceHandle&) = delete;
    virtual ~ServiceHandle();

    virtual void open(SC_HANDLE manager, const std::wstring& serviceName, DWORD access);
    // Throws "Unable to open the service: <system text>" with the Win32 code in code().
    virtual void open(SC_HANDLE manager, const wchar_t* serviceName, DWORD access);
    virtual void close();
    // Throws "The service is not open" when it is not.
    virtual void requireOpen() const;
    virtual bool isOpen() const { return _handle != nullptr; }

    SC_HANDLE handle() const { return _handle; }

protected:
    SC_HANDLE _handle;
};

// A connection to the SCM of one computer; connected by the constructor, which throws on failure.
class ServiceManager : public ServiceHandle {
public:
    // An empty or NULL machine name means the local computer.
    ServiceManager(const wchar_t* machine, const wchar_t* database, DWORD access);
    ServiceManager(const std::wstring& machine, const wchar_t* database, DWORD access);

    using ServiceHandle::open;
    virtual void open(const wchar_t* machine, const wchar_t* database, DWORD access);
};

// SCM connections of one multi-service operation, keyed by the computer name exactly as stored. Only
// handles that were opened are in it; every one is closed when the map goes.
class SCHandleMap : public std::map<std::wstring, SC_HANDLE> {
public:
    SCHandleMap() = default;
    SCHandleMap(const SCHandleMap&) = delete;
    SCHandleMap& operator=(const SCHandleMap&) = delete;
    virtual ~SCHandleMap();

    virtual void closeAll();
};

} // namespace Windows
