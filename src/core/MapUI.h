#pragma once
// The full-screen map: a panel drawn above all other UI and a camera that draws the city from
// above, both on only while the map is open. While open it hides a list of gameplay UI; closing
// puts every listed object back as it was when the map was opened. The map and the phone never
// stay open together.
#include <unordered_map>
#include <vector>

#include "platform/scene/Core.h"
#include "platform/ui/PointerEvents.h"

namespace kd {

class Canvas;
class PhoneScreen;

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
    // The phone panel (a PhoneScreen); found by type when not set.
    Ref<Component> phonePanel;
    bool closePhoneOnMapOpen = true;
    bool closeMapOnPhoneOpen = true;
    std::vector<Ref<GameObject>> uiToHide;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnPointerClick(PointerEventData& e) override;

    void Open();
    void Close();
    void Toggle();
    bool IsOpen() const;
    // Heard from the phone's PhoneOpened.
    void OnPhoneOpened();

private:
    PhoneScreen* FindPhone();
    Ref<Component> listenedPhone_;
    EventToken phoneOpenedToken_{};
    std::unordered_map<GameObject*, std::pair<Ref<GameObject>, bool>> prevActive_;
    bool prevOverrideSorting_ = false;
    int prevSortingOrder_ = 0;
    bool sortingCached_ = false;
};

}  // namespace kd
