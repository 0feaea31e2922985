#pragma once
// Strings with a declared maximum length, counted in characters (UTF-8 code points).
// Assigning a longer text cuts it at the maximum, never inside a UTF-8 sequence.

#include <cstddef>
#include <string>
#include <string_view>

namespace core {

// Number of characters of a UTF-8 text (every byte that does not continue a sequence).
std::size_t Utf8Length(std::string_view text);
// The first `count` characters of a UTF-8 text.
std::string_view Utf8Prefix(std::string_view text, std::size_t count);

template <std::size_t N> class BoundedString {
  public:
    static constexpr std::size_t MaxLength = N;

    BoundedString() = default;
    BoundedString(std::string_view text) { Assign(text); }
    BoundedString(const char* text) { Assign(text ? std::string_view(text) : std::string_view()); }
    BoundedString(const std::string& text) { Assign(text); }
    template <std::size_t M> BoundedString(const BoundedString<M>& other) { Assign(other.str()); }

    BoundedString& operator=(std::string_view text) {
        Assign(text);
        return *this;
    }
    BoundedString& operator=(const char* text) {
        Assign(text ? std::string_view(text) : std::string_view());
        return *this;
    }
    BoundedString& operator=(const std::string& text) {
        Assign(text);
        return *this;
    }
    template <std::size_t M> BoundedString& operator=(const BoundedString<M>& other) {
        Assign(other.str());
        return *this;
    }

    void Assign(std::string_view text) { m_text = std::string(Utf8Prefix(text, N)); }

    const std::string& str() const { return m_text; }
    const char* c_str() const { return m_text.c_str(); }
    operator std::string_view() const { return m_text; }
    std::size_t Length() const { return Utf8Length(m_text); }
    bool empty() const { return m_text.empty(); }

    friend bool operator==(const BoundedString& a, const BoundedString& b) { return a.m_text == b.m_text; }
    friend bool operator==(const BoundedString& a, std::string_view b) { return a.m_text == b; }
    friend bool operator==(const BoundedString& a, const char* b) { return a.m_text == std::string_view(b); }

  private:
    std::string m_text;
};

using String4 = BoundedString<4>;
using String20 = BoundedString<20>;
using String40 = BoundedString<40>;
using String79 = BoundedString<79>;
using String80 = BoundedString<80>;
using String100 = BoundedString<100>;
using String255 = BoundedString<255>;

} // namespace core
