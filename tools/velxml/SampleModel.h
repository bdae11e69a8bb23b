// The built-in sample of `velxml demo`: a small bracket as a modelling tool would hold it.
#pragma once

#include "Components.h"
#include "VELFeatureModeler.h"

// The sample's container, the catalog of standard parts that it uses, and its main feature.
class SampleModel {
public:
    // Builds the whole model; throws std::logic_error when the modeler refuses a step.
    SampleModel();

    VELFeatContainer& Container() const { return *container_; }
    VELFeatContainer& Catalog() const { return *catalog_; }
    // Note: belongs to the container.
    VELSpecObject& MainFeature() const { return *main_; }
    // A plain container of the catalog's class holding the same standard parts with the same
    // identities: a catalog's own features are never written, so this copy gives the
    // catalog's document.
    ComponentRef<VELFeatContainer> CatalogAsModel() const;

private:
    ComponentRef<VELFeatContainer> catalog_;
    ComponentRef<VELFeatContainer> container_;  // uses the catalog
    VELSpecObject* main_ = nullptr;
};
