// A snapshot of one service's configuration as the SCM reports it.
#pragma once

#include <windows.h>
#include <string>
#include <utility>
#include <vector>

namespace Windows {

class ServiceInfo {
public:
    struct FailureActions {
        virtual ~FailureActions() = default;
        virtual bool empty() const { return actions.empty(); }
        virtual void reset();

        DWORD resetPeriod = 0xFFFFFFFF;
        std::wstring rebootMessage;
        std::wstring command;
        // (action type, delay in ms), in the SCM's order.
        std::vector<std::pair<DWORD, DWORD>> actions;
    };

    struct Trigger {
        struct DataItem {
            DWORD dataType = 0;
            // The data bytes followed by two zero bytes.
            std::vector<BYTE> data;
        };
        DWORD type = 0;
        DWORD action = 0;
        bool hasSubtype = false;
        GUID subtype{};
        std::vector<DataItem> dataItems;
    };

    virtual ~ServiceInfo() = default;

    virtual bool hasPassword() const { return password != L"*Invalid password*"; }
    // Each dependency followed by a NUL, then two more NULs.
    virtual std::wstring dependenciesAsMultiString() const;
    virtual bool runsAsLocalSystem() const;
    // "Automatic (Delayed Start, Trigger Start)" and the like.
    virtual std::wstring startTypeText() const;
    virtual bool isInteractive() const { return (serviceType & SERVICE_INTERACTIVE_PROCESS) != 0; }

    // "Boot", "SystemDriver", "Automatic", "Manual", "Disabled"; "Unknown" otherwise.
    static const wchar_t* StartTypeName(DWORD startType);

    std::wstring name;
    DWORD serviceType = 0;
    DWORD startType = 0;
    DWORD errorControl = 0;
    std::wstring binaryPathName;
    std::wstring loadOrderGroup;
    DWORD tagId = 0;
    std::wstring account;
    std::wstring password = L"*Invalid password*";
    std::wstring displayName;
    std::wstring description;
    // Sorted by ordinal comparison.
    std::vector<std::wstring> dependencies;
    FailureActions failureActions;
    bool delayedAutoStart = false;
    std::vector<Trigger> triggers;
};

} // namespace Windows
