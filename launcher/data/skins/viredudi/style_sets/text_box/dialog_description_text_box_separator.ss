name
	DIALOG_DESCRIPTION_TEXT_BOX_SEPARATOR
image_filename
	separator
image_path
	$HERE
