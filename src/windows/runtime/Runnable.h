// Something a thread executes, with an observable state: Idle, StartRequested, Running, StopRequested,
// Stopping. Signals fire on the thread that changes the state.
#pragma once

#include <atomic>
#include <cstdint>
#include <sigc++/sigc++.h>
#include <string>

namespace Windows {

class Runnable : public sigc::trackable {
public:
    class State {
    public:
        enum Value : int32_t { StartRequested = 1, Running = 2, StopRequested = 3, Stopping = 4, Idle = 5 };

        explicit State(int32_t value = Idle) : _value(value) {}
        State(const State&) = delete;
        virtual ~State() = default;

        // Emits changedSignal, then the signal of the new state; nothing when the value is already held.
        virtual void set(int32_t value);
        virtual State& operator=(int32_t value);
        virtual State& operator=(const State& other);
        virtual bool is(int32_t value) const { return _value.load() == value; }
        virtual bool operator==(const State& other) const { return _value.load() == other._value.load(); }
        bool operator==(int32_t value) const { return is(value); }
        virtual bool isNot(int32_t value) const { return _value.load() != value; }
        virtual const wchar_t* name() const { return NameOf(_value.load()); }
        virtual int32_t value() const { return _value.load(); }
        virtual void onAttach() {}
        virtual void onDetach() {}

        // Sets the value only when it is `expected`, in one atomic step; true when it did.
        bool compareAndSet(int32_t expected, int32_t value);

        static const wchar_t* NameOf(int32_t value);

        sigc::signal<void(int32_t)> changedSignal;
        sigc::signal<void()> idleSignal;
        sigc::signal<void()> startRequestedSignal;
        sigc::signal<void()> runningSignal;
        sigc::signal<void()> stopRequestedSignal;
        sigc::signal<void()> stoppingSignal;

    private:
        void emitChange(int32_t value);

        std::atomic<int32_t> _value;
    };

    Runnable();
    Runnable(const Runnable&) = delete;
    Runnable& operator=(const Runnable&) = delete;

    virtual void runInternal() = 0;

protected:
    virtual void onStateChanged(int32_t value);

public:
    virtual ~Runnable() = default;
    virtual const State& state() const { return _state; }
    virtual State& state() { return _state; }
    virtual bool isIdle() const { return _state.is(State::Idle); }
    virtual bool isStartRequested() const { return _state.is(State::StartRequested); }
    virtual bool isRunning() const { return _state.is(State::Running); }
    virtual bool isStopRequested() const { return _state.is(State::StopRequested); }
    virtual bool isStopping() const { return _state.is(State::Stopping); }
    virtual void stateName(std::wstring& out) const { out = _state.name(); }
    virtual bool start() = 0;
    virtual bool requestStop() = 0;
    // Called at the beginning of a thread's execution, and a spare hook; both do nothing here.
    virtual void preExecute() {}
    virtual void postExecute() {}

    sigc::signal<void(int32_t)> stateChanged;
    sigc::signal<void()> started;
    sigc::signal<void()> finished;

private:
    State _state;
};

} // namespace Windows
