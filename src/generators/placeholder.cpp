// Placeholder translation unit: this layer's kernels land in later changes.
