#pragma once
// How the program reports a failure that ends it: one line "plumeta: <what>" on standard error.

#include <functional>
#include <string>

namespace korvel::ErrorLine {

// Prints the line; line breaks inside `what` become blanks, so that it reads as one message.
void print(const std::string& what);

// Runs `work` and gives its status; when it throws, prints the exception's description and gives 1.
int runCatching(const std::function<int()>& work);

} // namespace korvel::ErrorLine
