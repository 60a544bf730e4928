#include "cli/CutArguments.h"

#include "core/Texts.h"
#include "core/TimeText.h"

namespace {

// "-5" or "-0:10" is a (refused) time rather than an option, so that its error names the time.
bool looksLikeOption(const QString &argument)
{
    if (argument.size() < 2 || !argument.startsWith(QLatin1Char('-')))
        return false;
    const QChar next = argument.at(1);
    const bool digit = next >= QLatin1Char('0') && next <= QLatin1Char('9');
    return !digit && next != QLatin1Char('.') && next != QLatin1Char(':');
}

CutArguments usage(const QString &error)
{
    CutArguments result;
    result.action = CutArguments::Action::Usage;
    result.error = error;
    return result;
}

} // namespace

CutArguments parseCutArguments(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("--"))
            break;
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            CutArguments result;
            result.action = CutArguments::Action::Help;
            return result;
        }
    }
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("--"))
            break;
        if (argument == QLatin1String("--version")) {
            CutArguments result;
            result.action = CutArguments::Action::Version;
            return result;
        }
    }

    QStringList operands;
    bool optionsEnded = false;
    for (const QString &argument : arguments) {
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && looksLikeOption(argument))
            return usage(Texts::cutUnknownOption(argument));
        operands.append(argument);
    }
    if (operands.size() != 4)
        return usage(Texts::cutArgumentCount());

    const std::optional<REFERENCE_TIME> start = parseTimeText(operands[2]);
    if (!start)
        return usage(Texts::cutInvalidTime(operands[2]));
    const std::optional<REFERENCE_TIME> end = parseTimeText(operands[3]);
    if (!end)
        return usage(Texts::cutInvalidTime(operands[3]));
    if (*end <= *start)
        return usage(Texts::cutEndNotAfterStart());

    CutArguments result;
    result.action = CutArguments::Action::Cut;
    result.input = operands[0];
    result.output = operands[1];
    result.start = *start;
    result.end = *end;
    return result;
}
