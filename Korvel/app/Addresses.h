#pragma once
// The web addresses and the one name the application shows of its maker and of the project it grew
// from, in one place: the menus, the about panel, the panel's support card and the films use these.

#include <string_view>

namespace korvel::Addresses {

// The maker's web host, and its resources page (menus, about panel, support card).
inline constexpr std::string_view makerHost = "grupobravel.com";
inline constexpr std::string_view resourcesPage =
    "https://grupobravel.com/recursos/?utm_source=plumeta&utm_medium=app&utm_campaign=recursos";

// The upstream project's author (the about panel names them, the support card by this first name),
// the author's web page with its host, and the project's repository page (the card's star button).
inline constexpr std::string_view upstreamAuthor = "Iker";
inline constexpr std::string_view upstreamAuthorPage = "https://korvel.dev/";
inline constexpr std::string_view upstreamAuthorHost = "korvel.dev";
inline constexpr std::string_view upstreamRepository = "https://github.com/korvel-app/korvel";

} // namespace korvel::Addresses
