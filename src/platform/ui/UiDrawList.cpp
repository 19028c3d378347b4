#include <cmath>

#include "platform/ui/Graphic.h"
#include "platform/ui/UiDrawList.h"
#include "platform/ui/UiHierarchy.h"

namespace kd {

UiDrawList BuildUiDrawList() {
    UiDrawList list;
    const std::vector<UiHierarchy::Entry> entries = UiHierarchy::GraphicsInDrawOrder();
    list.commands.reserve(entries.size());
    for (const UiHierarchy::Entry& e : entries) {
        if (e.ctx.group.alpha <= 0.0f) continue;  // faded out: nothing to draw
        size_t before = list.commands.size();
        e.graphic->AddDrawCommands(list, e.ctx);
        // Fully transparent commands are left out, and so is a rectangle broken by a bad value.
        auto& cmds = list.commands;
        for (size_t i = before; i < cmds.size();)
            if (!(cmds[i].color.a > 0.0f) ||
                !std::isfinite(cmds[i].rect.x + cmds[i].rect.y + cmds[i].rect.width + cmds[i].rect.height))
                cmds.erase(cmds.begin() + static_cast<std::ptrdiff_t>(i));
            else
                ++i;
    }
    return list;
}

}  // namespace kd
