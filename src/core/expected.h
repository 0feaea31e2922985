#pragma once
// One result type for every function that can fail with a message for the user: a value,
// or an Error with a code (the caller's enum, cast to int, or 1 when there is none) and
// its French text. Shaped after C++23 std::expected: a function returns either its value
// or core::Unexpected(error), the caller tests it and reads value() or error().

#include <cassert>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace core {

struct Error {
    int Code = 1;
    std::string Message; // French, whole, ready for a message box

    Error() = default;
    explicit Error(std::string message, int code = 1) : Code(code), Message(std::move(message)) {}
    template <class Enum>
    requires std::is_enum_v<Enum> Error(Enum code, std::string message)
        : Code(static_cast<int>(code)), Message(std::move(message)) {}

    // Whether the code is that value of the caller's enum.
    template <class Enum>
    requires std::is_enum_v<Enum>
    bool Is(Enum code) const { return Code == static_cast<int>(code); }
};

// The error side, as std::unexpected: `return core::Unexpected("fichier introuvable");`.
struct Unexpected {
    Error Value;
    explicit Unexpected(Error error) : Value(std::move(error)) {}
    explicit Unexpected(std::string message, int code = 1) : Value(std::move(message), code) {}
    template <class Enum>
    requires std::is_enum_v<Enum> Unexpected(Enum code, std::string message)
        : Value(code, std::move(message)) {}
};

template <class T> class [[nodiscard]] Expected {
  public:
    Expected() requires std::is_default_constructible_v<T> : m_state(std::in_place_index<0>) {}
    // From anything a T is made from, as std::expected: a std::unique_ptr<Derived> gives
    // an Expected<std::unique_ptr<Base>>. Neither an Expected nor an Unexpected is taken
    // here, so the copy and move constructors stay the ones used for those.
    template <class U = T, std::enable_if_t<!std::is_same_v<std::remove_cvref_t<U>, Expected> &&
                                                !std::is_same_v<std::remove_cvref_t<U>, Unexpected> &&
                                                std::is_constructible_v<T, U&&>,
                                            int> = 0>
    explicit(!std::is_convertible_v<U&&, T>) Expected(U&& value)
        : m_state(std::in_place_index<0>, std::forward<U>(value)) {}
    Expected(Unexpected error) : m_state(std::in_place_index<1>, std::move(error.Value)) {}

    bool has_value() const { return m_state.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& value() & {
        assert(has_value());
        return std::get<0>(m_state);
    }
    const T& value() const& {
        assert(has_value());
        return std::get<0>(m_state);
    }
    T&& value() && {
        assert(has_value());
        return std::get<0>(std::move(m_state));
    }
    // As std::expected: value() checks (std::bad_variant_access on an error), the
    // operators only assert, for callers that have just tested the result.
    T& operator*() & {
        assert(has_value());
        return *std::get_if<0>(&m_state);
    }
    const T& operator*() const& {
        assert(has_value());
        return *std::get_if<0>(&m_state);
    }
    T* operator->() {
        assert(has_value());
        return std::get_if<0>(&m_state);
    }
    const T* operator->() const {
        assert(has_value());
        return std::get_if<0>(&m_state);
    }
    template <class U> T value_or(U&& fallback) const& {
        return has_value() ? std::get<0>(m_state) : static_cast<T>(std::forward<U>(fallback));
    }

    const Error& error() const {
        assert(!has_value());
        return std::get<1>(m_state);
    }
    // The French message, empty on success.
    const std::string& message() const {
        static const std::string none;
        return has_value() ? none : std::get<1>(m_state).Message;
    }

  private:
    std::variant<T, Error> m_state;
};

template <> class [[nodiscard]] Expected<void> {
  public:
    Expected() = default;
    Expected(Unexpected error) : m_error(std::move(error.Value)), m_failed(true) {}

    bool has_value() const { return !m_failed; }
    explicit operator bool() const { return has_value(); }
    const Error& error() const {
        assert(m_failed);
        return m_error;
    }
    const std::string& message() const { return m_error.Message; }

  private:
    Error m_error;
    bool m_failed = false;
};

} // namespace core
