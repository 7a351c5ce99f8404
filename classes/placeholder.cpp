// Replaced by the store and marking.
