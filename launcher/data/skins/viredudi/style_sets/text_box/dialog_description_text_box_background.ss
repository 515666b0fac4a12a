name
	DIALOG_DESCRIPTION_TEXT_BOX_BACKGROUND
image_filename
	
image_path
	$HERE
