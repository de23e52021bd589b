// The sample desktop with its pictures: the layout, then a picture for every image row, drawn from
// the row's index so the same row always gets the same picture.

#include "Korvel/desktop/DesktopReader.h"

#include "Korvel/platform/SampleThumbnail.h"
#include "Korvel/simulation/Scenes.h"

namespace korvel::DesktopReader {

std::vector<DesktopEntry> sample(double width, double height)
{
    std::vector<DesktopEntry> entries = scenes::sampleDesktop(static_cast<float>(width), static_cast<float>(height));
    const auto rows = scenes::sampleRows();
    for (std::size_t i = 0; i < entries.size() && i < rows.size(); ++i) {
        if (rows[i].kind == Kind::image)
            entries[i].image = SpriteFactory::sampleThumbnail(static_cast<int>(i), rows[i].name.starts_with("Screenshot"));
    }
    return entries;
}

} // namespace korvel::DesktopReader
