/*
 * Implements the state value of a Runnable and the forwarding of its changes. State::set and
 * compareAndSet store the value atomically and, only when it really changes, emit changedSignal
 * and then the one signal of the new state. Each Runnable connects its onStateChanged to its own
 * state's changedSignal, which re-emits stateChanged and adds started on Running and finished on
 * Idle.
 */
#include "windows/runtime/Runnable.h"

namespace Windows {

void Runnable::State::set(int32_t value)
{
    // exchange returns the old value, so setting Running twice emits on the first call only.
    if (_value.exchange(value) != value)
        emitChange(value);
}

Runnable::State& Runnable::State::operator=(int32_t value)
{
    set(value);
    return *this;
}

Runnable::State& Runnable::State::operator=(const State& other)
{
    if (this != &other)
        set(other.value());
    return *this;
}

bool Runnable::State::compareAndSet(int32_t expected, int32_t value)
{
    // With equal values a swap would change nothing, so this only reports whether the value is
    // `expected` and emits nothing.
    if (expected == value)
        return _value.load() == expected;
    if (!_value.compare_exchange_strong(expected, value))
        return false;
    emitChange(value);
    return true;
}

void Runnable::State::emitChange(int32_t value)
{
    changedSignal.emit(value);
    switch (value) {
    case Idle:
        idleSignal.emit();
        break;
    case StartRequested:
        startRequestedSignal.emit();
        break;
    case Running:
        runningSignal.emit();
        break;
    case StopRequested:
        stopRequestedSignal.emit();
        break;
    case Stopping:
        stoppingSignal.emit();
        break;
    default:
        break;
    }
}

const wchar_t* Runnable::State::NameOf(int32_t value)
{
    switch (value) {
    case StartRequested:
        return L"StartRequested";
    case Running:
        return L"Running";
    case StopRequested:
        return L"StopRequested";
    case Stopping:
        return L"Stopping";
    case Idle:
        return L"Idle";
    default:
        return L"Invalid";
    }
}

Runnable::Runnable()
{
    // Connected once here; the Runnable is a sigc::trackable, so the slot is disconnected when the
    // object is destroyed.
    _state.changedSignal.connect(sigc::mem_fun(*this, &Runnable::onStateChanged));
}

void Runnable::onStateChanged(int32_t value)
{
    stateChanged.emit(value);
    if (value == State::Running)
        started.emit();
    else if (value == State::Idle)
        finished.emit();
}

} // namespace Windows
