#pragma once
// The full-screen map: a panel drawn above all other UI and a camera that draws the city from
// above, both on only while the map is open. While open it hides a list of gameplay UI; closing
// puts every listed object back as it was when the map was opened. The map and the phone never
// stay open together.
#include <functional>
#include <unordered_map>
#include <vector>

#include "platform/scene/Core.h"
#include "platform/ui/PointerEvents.h"

namespace kd {

class Canvas;
class MobilePhonePanel;

class MapUI : public Component, public IPointerClickHandler {
public:
    Ref<GameObject> fullMapRoot;
    Ref<GameObject> fullMapCamera;
    Ref<Canvas> mapCanvas;
    bool useOverrideSorting = true;
    int openSortingOrder = 5000;
    bool bringFullMapToFrontInHierarchy = true;
    bool startClosed = true;
    bool toggleOnTap = false;
    Ref<MobilePhonePanel> phonePanel;
    bool closePhoneOnMapOpen = true;
    bool closeMapOnPhoneOpen = true;
    std::vector<Ref<GameObject>> uiToHide;

    // How the map reaches the phone until the phone has its own open and close: whether it is
    // open (by default its isOpen flag) and how to close it (by default clearing that flag).
    static std::function<bool(MobilePhonePanel&)> PhoneIsOpen;
    static std::function<void(MobilePhonePanel&)> ClosePhone;

    void Awake() override;
    void OnEnable() override;
    void Update() override;
    void OnPointerClick(PointerEventData& e) override;

    void Open();
    void Close();
    void Toggle();
    bool IsOpen() const;
    // The phone calls this when it opens; the map watches the phone's state as well.
    void OnPhoneOpened();

private:
    MobilePhonePanel* FindPhone();
    bool PhoneOpenNow();
    std::unordered_map<GameObject*, std::pair<Ref<GameObject>, bool>> prevActive_;
    bool prevOverrideSorting_ = false;
    int prevSortingOrder_ = 0;
    bool sortingCached_ = false;
    bool phoneWasOpen_ = false;
};

}  // namespace kd
