// The shell's answer values, in a file of their own: a reader of answers (the desktop read) then
// links none of the shell itself.

#include "Korvel/platform/DesktopShell.h"

namespace korvel {

ShellValue ShellValue::ofText(std::string t)
{
    ShellValue v;
    v.type = Type::text;
    v.text = std::move(t);
    return v;
}

ShellValue ShellValue::ofNumber(double n)
{
    ShellValue v;
    v.type = Type::number;
    v.number = n;
    return v;
}

ShellValue ShellValue::ofList(std::vector<ShellValue> items)
{
    ShellValue v;
    v.type = Type::list;
    v.items = std::move(items);
    return v;
}

const ShellValue& ShellValue::item(std::size_t index) const
{
    static const ShellValue none;
    if (type != Type::list || index < 1 || index > items.size())
        return none;
    return items[index - 1];
}

} // namespace korvel
