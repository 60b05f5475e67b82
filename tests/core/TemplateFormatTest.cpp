/*
 * Checks formatTemplate, which fills printf-style directives (%@, positional %n$@, %d, %02d, %lld,
 * %llx, %.1lf and %%) in a template with FormatArgument values. Each test builds a table of
 * FormatCase rows and runs every row under SCOPED_TRACE, so a failure names its row. The rows pin
 * down that directives without a matching argument, unknown conversions and position zero come out
 * unchanged. They also show that argument text is inserted as it is and never scanned for
 * directives. A QStringList overload is checked to substitute strings the same way.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <limits>

#include "core/TemplateFormat.h"

using namespace tarnwick;

namespace {

// One table row: a label for the failure trace, the template, the arguments in position order
// (index 0 is position 1), and the exact expected output.
struct FormatCase {
    const char* name;
    const char* format;
    std::vector<FormatArgument> arguments;
    const char* expected;
};

// Literals are read as UTF-8 so that the non-ASCII row compares as Unicode text on both sides.
QString s(const char* text) {
    return QString::fromUtf8(text);
}
FormatArgument str(const char* text) {
    return FormatArgument(QString::fromUtf8(text));
}
// Separate helpers fix which FormatArgument constructor is used; the "one decimal of an integer
// argument" row relies on num(2) still printing as 2.0 under %.1lf.
FormatArgument num(qint64 value) {
    return FormatArgument(value);
}
FormatArgument real(double value) {
    return FormatArgument(value);
}

TEST(TemplateFormatTest, FillsEveryDirectiveTheStringTablesUse) {
    // Sequential %@ takes arguments in turn, while %n$@ may reorder or reuse them. Padding keeps
    // the sign in front (-5 under %03d gives -05), %llx of -1 prints the 64-bit two's complement,
    // and %.1lf rounds 9.96 to 10.0.
    const FormatCase cases[] = {
        {"object", "%@ remaining.", {str("1 minutes 5 seconds")}, "1 minutes 5 seconds remaining."},
        {"two objects in order", "%@: %@", {str("Tea"), str("5 minutes")}, "Tea: 5 minutes"},
        {"positional in order",
         "%1$@ minutes %2$@ seconds",
         {num(2), num(5)},
         "2 minutes 5 seconds"},
        {"positional reordered", "%2$@ — %1$@", {str("first"), str("second")}, "second — first"},
        {"four positions reversed",
         "%4$@%3$@%2$@%1$@",
         {str("a"), str("b"), str("c"), str("d")},
         "dcba"},
        {"position used twice", "%1$@ and %1$@", {str("x")}, "x and x"},
        {"integer", "%d s", {num(42)}, "42 s"},
        {"negative integer", "%d", {num(-7)}, "-7"},
        {"zero padded", "%02d:%02d", {num(5), num(9)}, "05:09"},
        {"zero pad narrower than the number", "%02d", {num(123)}, "123"},
        {"zero pad keeps the sign in front", "%03d", {num(-5)}, "-05"},
        {"positional integer", "%2$d/%1$d", {num(1), num(2)}, "2/1"},
        {"long long max", "%lld", {num(std::numeric_limits<qint64>::max())}, "9223372036854775807"},
        {"long long min",
         "%lld",
         {num(std::numeric_limits<qint64>::min())},
         "-9223372036854775808"},
        {"hexadecimal", "%llx", {num(255)}, "ff"},
        {"hexadecimal of a negative number", "%llx", {num(-1)}, "ffffffffffffffff"},
        {"one decimal", "%.1lf", {real(3.14159)}, "3.1"},
        {"one decimal rounds up", "%.1lf", {real(9.96)}, "10.0"},
        {"one decimal of an integer argument", "%.1lf km", {num(2)}, "2.0 km"},
        {"percent sign", "100%%", {}, "100%"},
        {"percent sign between directives", "%d%% of %@", {num(50), str("it")}, "50% of it"},
        {"lone percent at the end", "50%", {}, "50%"},
        {"unknown conversion stays", "%k and %@", {str("x")}, "%k and x"},
        {"position zero is not a position", "%0$@", {str("x")}, "%0$@"},
        {"non-ASCII text around directives", "还剩%@。", {str("5分钟")}, "还剩5分钟。"},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formatTemplate(s(c.format), c.arguments), s(c.expected));
    }
}

// A directive whose argument index is past the end is copied as written, while earlier directives
// still fill: with one argument, %02d:%02d gives 01:%02d.
TEST(TemplateFormatTest, DirectivesNamingMissingArgumentsAreCopiedLiterally) {
    const FormatCase cases[] = {
        {"no arguments at all", "%@ remaining.", {}, "%@ remaining."},
        {"third position of two", "%1$@ %2$@ %3$@", {str("a"), str("b")}, "a b %3$@"},
        {"second sequential of one", "%@ and %@", {str("a")}, "a and %@"},
        {"padded integer without argument", "%02d:%02d", {num(1)}, "01:%02d"},
        {"long long without argument", "%lld|%llx|%.1lf", {}, "%lld|%llx|%.1lf"},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formatTemplate(s(c.format), c.arguments), s(c.expected));
    }
}

// The user texts include every directive form the formatter knows, so each assertion shows a
// substituted value is appended without a second scan.
TEST(TemplateFormatTest, UserTextIsSubstitutedVerbatimNeverReadAsAFormat) {
    // Timer names and custom reminder texts are typed by people; whatever they contain is
    // only ever an argument.
    const char* userTexts[] = {
        "%@", "%1$@ %2$@", "100% sure", "%d%%", "%s%s%s%n", "%", "%%", "%lld %llx %.1lf", "50%@off",
    };
    for (const char* text : userTexts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(formatTemplate(s("%@"), {str(text)}), s(text));
        EXPECT_EQ(formatTemplate(s("[%1$@] %2$@"), {str("x"), str(text)}), s("[x] ") + s(text));
        EXPECT_EQ(formatTemplate(s("%2$@ %1$@"), {str(text), str("y")}), s("y ") + s(text));
        // A second argument is not pulled into a directive the first one "contains".
        EXPECT_EQ(formatTemplate(s("%@|%@"), {str(text), str("second")}), s(text) + s("|second"));
    }
    // Substituting one template's result into another keeps it intact as well.
    const QString inner = formatTemplate(s("%@ remaining."), {str("%2$@ 50%")});
    EXPECT_EQ(inner, s("%2$@ 50% remaining."));
    EXPECT_EQ(formatTemplate(s("%1$@: %2$@"), {str("Tea %@"), FormatArgument(inner)}),
              s("Tea %@: %2$@ 50% remaining."));
}

// List items become positions 1, 2, … in order; a list item of "%@" comes out unchanged.
TEST(TemplateFormatTest, StringListOverloadSubstitutesStrings) {
    EXPECT_EQ(formatTemplate(s("%2$@, %1$@!"), QStringList{s("world"), s("Hello")}),
              s("Hello, world!"));
    EXPECT_EQ(formatTemplate(s("%@"), QStringList{s("%@")}), s("%@"));
}

}  // namespace
