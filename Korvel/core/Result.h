#pragma once
// Failures as values. An `Error` keeps the operation that failed and the errno it failed with, so that
// what the user (or the history log) finally reads is the system's own text for that errno; a caller
// may add a message of its own for failures that have no errno (a malformed file, a refused name).
// `Result<T>` holds either a value or an `Error`; `Result<void>` is success or an `Error`.
//
// Nothing here throws on the expected path: asking a `Result` for the value it does not hold is a
// programming error and aborts (assert in debug, std::terminate otherwise), it is never an exception
// meant to be caught. Plain values: copy and move freely, share across threads like any value.
//
//     Result<int> openIt(const char* p) {
//         int fd = ::open(p, O_RDONLY);
//         if (fd < 0) return Error::fromSyscall("open", errno);
//         return fd;
//     }
//     Result<void> useIt(const char* p) {
//         int fd = KORVEL_TRY(openIt(p)); // returns the error to our caller if there is one
//         ...
//         return {};
//     }

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace korvel {

class Error {
public:
    Error() = default;

    // A failed system call: `operation` names it ("rename", "open temp file"), `code` is its errno.
    static Error fromSyscall(std::string_view operation, int code);
    // A failure with an errno and a text of our own (both are kept; see message()).
    static Error withCode(std::string_view operation, int code, std::string detail);
    // A failure without an errno (code() is 0): the text is all there is.
    static Error withMessage(std::string_view operation, std::string detail);

    const std::string& operation() const { return m_operation; }
    int code() const { return m_code; }            // errno, 0 when there is none
    const std::string& detail() const { return m_detail; } // our own text, may be empty

    // What to show: the system's text for the errno ("No such file or directory"), or, without an
    // errno, our own text. The errno text is glibc's English description, independent of the
    // process locale, so logs and comparisons do not change with LANG.
    std::string message() const;
    // "operation: message" plus " (detail)" when both an errno and a detail are present.
    std::string describe() const;

    friend bool operator==(const Error&, const Error&) = default;

private:
    std::string m_operation;
    int m_code = 0;
    std::string m_detail;
};

// The system's own text for an errno, e.g. errnoText(ENOENT) == "No such file or directory".
std::string errnoText(int code);

namespace detail {
[[noreturn]] void badResultAccess(const char* what);
}

template <typename T>
class [[nodiscard]] Result {
    static_assert(!std::is_same_v<std::remove_cvref_t<T>, Error>, "Result<Error> is ambiguous");
    static_assert(!std::is_reference_v<T>, "Result holds values");

public:
    using ValueType = T;

    Result(const Error& error) : m_v(std::in_place_index<1>, error) {}
    Result(Error&& error) : m_v(std::in_place_index<1>, std::move(error)) {}

    // Anything a T can be made from (a string literal for Result<std::string>, a derived unique_ptr).
    template <typename U = T>
        requires(std::is_constructible_v<T, U &&> && !std::is_same_v<std::remove_cvref_t<U>, Error> &&
                 !std::is_same_v<std::remove_cvref_t<U>, Result>)
    Result(U&& value) : m_v(std::in_place_index<0>, std::forward<U>(value))
    {
    }

    bool ok() const { return m_v.index() == 0; }
    bool hasError() const { return m_v.index() == 1; }
    explicit operator bool() const { return ok(); }

    T& value() &
    {
        if (!ok())
            detail::badResultAccess("value() of a failed Result");
        return std::get<0>(m_v);
    }
    const T& value() const&
    {
        if (!ok())
            detail::badResultAccess("value() of a failed Result");
        return std::get<0>(m_v);
    }
    T&& value() &&
    {
        if (!ok())
            detail::badResultAccess("value() of a failed Result");
        return std::get<0>(std::move(m_v));
    }
    // Moves the value out (what KORVEL_TRY uses).
    T release() { return std::move(*this).value(); }

    const Error& error() const
    {
        if (ok())
            detail::badResultAccess("error() of a successful Result");
        return std::get<1>(m_v);
    }

    template <typename U>
    T valueOr(U&& fallback) const&
    {
        return ok() ? std::get<0>(m_v) : static_cast<T>(std::forward<U>(fallback));
    }

    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

private:
    std::variant<T, Error> m_v;
};

template <>
class [[nodiscard]] Result<void> {
public:
    using ValueType = void;

    Result() = default; // success: `return {};`
    Result(const Error& error) : m_error(error) {}
    Result(Error&& error) : m_error(std::move(error)) {}

    static Result success() { return {}; }

    bool ok() const { return !m_error.has_value(); }
    bool hasError() const { return m_error.has_value(); }
    explicit operator bool() const { return ok(); }

    void value() const
    {
        if (!ok())
            detail::badResultAccess("value() of a failed Result");
    }
    void release() const { value(); }

    const Error& error() const
    {
        if (ok())
            detail::badResultAccess("error() of a successful Result");
        return *m_error;
    }

private:
    std::optional<Error> m_error;
};

template <typename T>
struct IsResult : std::false_type {};
template <typename T>
struct IsResult<Result<T>> : std::true_type {};

} // namespace korvel

// Evaluates a Result expression; on failure returns its Error from the enclosing function (which must
// return some Result<U>), else yields the value (nothing for Result<void>). Uses a GNU statement
// expression, which g++ and clang accept in C++20 mode; C++ has no other way to return from inside an
// expression.
#define KORVEL_TRY(expression)                                                                        \
    ({                                                                                                \
        auto korvel_try_result_ = (expression);                                                       \
        static_assert(::korvel::IsResult<decltype(korvel_try_result_)>::value,                        \
                      "KORVEL_TRY needs a Result");                                                   \
        if (!korvel_try_result_.ok())                                                                 \
            return korvel_try_result_.error();                                                        \
        korvel_try_result_.release();                                                                 \
    })
