// A storage that takes nothing, as when the disk is full.
FileSystemSyncAccessHandle.prototype.write = function () {
	usedOtherWay.value = true;
	throw new DOMException('The storage is full.', 'QuotaExceededError');
};
