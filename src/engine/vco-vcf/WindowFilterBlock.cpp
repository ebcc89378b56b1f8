/*
 * Counts the live blocks: constructing one adds to a counter shared by all instances, destroying
 * one subtracts.
 */
#include "engine/vco-vcf/WindowFilterBlock.h"

#include "engine/vco-vcf/InstanceCount.h"

namespace
{
    vcovcf::InstanceCount instanceCount;
}

WindowFilterBlock::WindowFilterBlock() noexcept
{
    instanceCount.add();
}

WindowFilterBlock::~WindowFilterBlock()
{
    instanceCount.remove();
}

int WindowFilterBlock::getInstanceCount() noexcept
{
    return instanceCount.get();
}
