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

private:
    ComponentRef<VELFeatContainer> catalog_;
    ComponentRef<VELFeatContainer> container_;  // uses the catalog
    VELSpecObject* main_ = nullptr;
};
