#pragma once
// The order in which the UI draws, shared by drawing and hit testing: canvas layers by sorting
// order (ties in creation order), and within a layer the graphics in hierarchy order (a parent
// before its children, children in sibling order). Later entries are drawn on top.
#include <functional>
#include <vector>

#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Graphic.h"

namespace kd {

class Canvas;
class Graphic;
class RectTransform;

class UiHierarchy {
public:
    struct Entry {
        Graphic* graphic;
        Graphic::DrawContext ctx;  // its rectangle, layer order and canvas-group state
    };
    // The canvases that draw as layers of their own, back to front.
    static std::vector<Canvas*> SortedLayers();
    static void SortedLayers(std::vector<Canvas*>& out);
    // What a walk read that decides where pointers hit (repeats are possible), for a caller that
    // keeps the walk's result and must tell when it is out of date: every graphic met (one that
    // takes no hits may start to), and the rectangles, canvases and canvas groups of the objects
    // above each graphic that takes hits and above each canvas. The rest of the UI cannot move a
    // hit until one of those changes.
    struct Reads {
        std::vector<const RectTransform*> rects;
        std::vector<const Graphic*> graphics;
        std::vector<const Canvas*> canvases;
        std::vector<const CanvasGroup*> groups;
        std::vector<const GameObject*> objects;  // those whose components are in the lists
        void clear();
        // Every UI component on g.
        void AddAll(const GameObject& g);
        // The components of g and of every object above it not added yet.
        void AddChain(const GameObject& g);
    };
    // Every enabled graphic on an active object under an active layer, back to front.
    static std::vector<Entry> GraphicsInDrawOrder();
    // The same into out (replacing what it held), for callers that keep a buffer between frames;
    // with reads, also what the walk read (replacing what it held).
    static void GraphicsInDrawOrder(std::vector<Entry>& out, Reads* reads = nullptr);
    // Runs fn for every active object under the active canvases, in draw order.
    static void ForEachObjectInDrawOrder(const std::function<void(GameObject&)>& fn);
};

}  // namespace kd
