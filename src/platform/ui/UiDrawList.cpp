#include "platform/ui/Graphic.h"
#include "platform/ui/UiDrawList.h"
#include "platform/ui/UiHierarchy.h"

namespace kd {

UiDrawList BuildUiDrawList() {
    UiDrawList list;
    for (const UiHierarchy::Entry& e : UiHierarchy::GraphicsInDrawOrder()) {
        if (e.group.alpha <= 0.0f) continue;  // faded out: nothing to draw
        size_t before = list.commands.size();
        e.graphic->AddDrawCommands(list, e.sortingOrder, e.group.alpha);
        // Fully transparent commands are left out.
        auto& cmds = list.commands;
        for (size_t i = before; i < cmds.size();)
            if (cmds[i].color.a <= 0.0f)
                cmds.erase(cmds.begin() + static_cast<std::ptrdiff_t>(i));
            else
                ++i;
    }
    return list;
}

}  // namespace kd
