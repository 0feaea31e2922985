/*
 * Checks the result type that holds either a value or an error with a code and a message. Two
 * small functions supply the results: ParseDigits fails with an enumerator as its code, and Check
 * returns no value and fails with a message alone. The tests then read the results as a caller
 * would, and move values out that cannot be copied.
 */
#include "core/expected.h"

#include <gtest/gtest.h>

#include <memory>

using namespace core;

namespace {

// Starting at 4 makes Letters 5, so these codes differ from the 1 that an error without a code
// carries.
enum class ParseFault { Empty = 4, Letters };

Expected<int> ParseDigits(const std::string& text) {
    if (text.empty()) return Unexpected(ParseFault::Empty, "texte vide");
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return Unexpected(ParseFault::Letters, "« " + text + " » n'est pas un nombre");
        // "42" gives 4, then 4 * 10 + 2. In "4a" the 4 is dropped when the letter is met.
        value = value * 10 + (c - '0');
    }
    return value;
}

Expected<void> Check(bool ok) {
    if (!ok) return Unexpected("refusé");
    return {};
}

} // namespace

TEST(Expected, ValueOrErrorWithCodeAndMessage) {
    struct Case {
        const char* text;
        bool ok;
        int value;
        int code;
        const char* message;
    } cases[] = {
        {"42", true, 42, 0, ""},
        {"", false, 0, 4, "texte vide"},
        {"4a", false, 0, 5, "« 4a » n'est pas un nombre"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Expected<int> result = ParseDigits(c.text);
        ASSERT_EQ(result.has_value(), c.ok);
        EXPECT_EQ(static_cast<bool>(result), c.ok);
        if (c.ok) {
            EXPECT_EQ(*result, c.value);
            EXPECT_EQ(result.message(), "");
        } else {
            EXPECT_EQ(result.error().Code, c.code);
            // Is compares the stored code with the enumerator's number, so the table can hold
            // plain integers.
            EXPECT_TRUE(result.error().Is(static_cast<ParseFault>(c.code)));
            EXPECT_FALSE(result.error().Is(c.code == 4 ? ParseFault::Letters : ParseFault::Empty));
            EXPECT_EQ(result.message(), c.message);
            EXPECT_EQ(result.value_or(-1), -1);
        }
    }
}

TEST(Expected, VoidAndMoveOnlyValues) {
    EXPECT_TRUE(Check(true));
    Expected<void> refused = Check(false);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().Code, 1);
    EXPECT_EQ(refused.message(), "refusé");

    Expected<std::unique_ptr<int>> owned = std::make_unique<int>(7);
    ASSERT_TRUE(owned);
    // value() has to be called on an rvalue, since a unique_ptr can be moved out but not copied.
    std::unique_ptr<int> taken = std::move(owned).value();
    EXPECT_EQ(*taken, 7);

    // A value of a type the value is made from, as a factory returns its derived object.
    struct Base {
        virtual ~Base() = default;
        virtual int Kind() const { return 0; }
    };
    struct Derived : Base {
        int Kind() const override { return 2; }
    };
    const auto make = []() -> Expected<std::unique_ptr<Base>> {
        auto made = std::make_unique<Derived>();
        // The pointer to Derived is converted to one to Base while the result is built.
        return made;
    };
    Expected<std::unique_ptr<Base>> made = make();
    ASSERT_TRUE(made);
    EXPECT_EQ((*made)->Kind(), 2);
}
